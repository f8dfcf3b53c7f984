// LassoStroke: the user's pointer drawing, shared between the lasso that records it and the
// screenshots that draw its last finished stroke in. Every operation holds the one lock for its
// whole body; safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/records.h"

namespace zanvel::screen {

struct StrokePoint {
  double x = 0;
  double y = 0;
};

// A finished stroke with the display it was drawn on.
struct LassoMark {
  std::vector<StrokePoint> points;  // desktop coordinates
  std::chrono::steady_clock::time_point stored_at;
  desktop::Rect display_rect;
  std::uint32_t display = 0;
};

// A point closer than this to the last recorded one is not recorded.
inline constexpr double kLassoMinStep = 2.0;
// A stroke counts with at least this many points and this drawn length.
inline constexpr std::size_t kLassoMinPoints = 4;
inline constexpr double kLassoMinLength = 40.0;

// The sum of the straight distances between consecutive points; NaN when a coordinate is.
double path_length(std::span<const StrokePoint> points);

class LassoStroke {
 public:
  // Starts a new stroke at `point` and empties the finished mark.
  void begin(StrokePoint point);
  // Adds `point` unless it lies closer than kLassoMinStep to the last recorded point.
  void extend(StrokePoint point);
  // Moves the live points out; gives them when they count as a stroke.
  std::optional<std::vector<StrokePoint>> take();

  void set_mark(LassoMark mark);
  std::optional<LassoMark> mark() const;

 private:
  mutable std::mutex mutex_;
  std::vector<StrokePoint> live_;
  std::optional<LassoMark> finished_;
};

}  // namespace zanvel::screen
