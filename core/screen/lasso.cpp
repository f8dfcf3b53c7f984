#include "core/screen/lasso.h"

#include <cmath>
#include <utility>

namespace zanvel::screen {

double path_length(std::span<const StrokePoint> points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  }
  return length;
}

void LassoStroke::begin(StrokePoint point) {
  std::lock_guard lock(mutex_);
  live_.assign(1, point);
  finished_.reset();
}

void LassoStroke::extend(StrokePoint point) {
  std::lock_guard lock(mutex_);
  if (!live_.empty() && std::hypot(point.x - live_.back().x, point.y - live_.back().y) < kLassoMinStep) return;
  live_.push_back(point);
}

std::optional<std::vector<StrokePoint>> LassoStroke::take() {
  std::vector<StrokePoint> points;
  {
    std::lock_guard lock(mutex_);
    points = std::exchange(live_, {});
  }
  if (points.size() < kLassoMinPoints || !(path_length(points) >= kLassoMinLength)) return std::nullopt;
  return points;
}

void LassoStroke::set_mark(LassoMark mark) {
  std::lock_guard lock(mutex_);
  finished_ = std::move(mark);
}

std::optional<LassoMark> LassoStroke::mark() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

}  // namespace zanvel::screen
