#include "app/selftest/lasso_fixtures.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

namespace zanvel::selftest::lasso {

std::vector<screen::StrokePoint> ellipse() {
  std::vector<screen::StrokePoint> points;
  for (int k = 0; k < 40; ++k) {
    const double angle = 2 * std::numbers::pi * k / 40;
    points.push_back({600 + 150 * std::cos(angle), 400 + 100 * std::sin(angle)});
  }
  points.push_back({750, 400});
  return points;
}

std::vector<screen::StrokePoint> line() {
  std::vector<screen::StrokePoint> points;
  for (int x = 200; x <= 400; x += 10) points.push_back({double(x), 300});
  return points;
}

std::vector<screen::StrokePoint> jitter() { return {{500, 500}, {502, 502}, {504, 500}, {506, 502}, {508, 500}}; }

std::vector<screen::StrokePoint> arc() {
  return {
      {750.0, 400.0},
      {748.153251, 415.643447},
      {742.658477, 430.901699},
      {733.650979, 445.39905},
      {721.352549, 458.778525},
      {706.066017, 470.710678},
      {688.167788, 480.901699},
      {668.098575, 489.100652},
      {646.352549, 495.105652},
      {623.46517, 498.768834},
      {600.0, 500.0},
      {576.53483, 498.768834},
      {553.647451, 495.105652},
      {531.901425, 489.100652},
      {511.832212, 480.901699},
      {493.933983, 470.710678},
      {478.647451, 458.778525},
      {466.349021, 445.39905},
      {457.341523, 430.901699},
      {451.846749, 415.643447},
      {450.0, 400.0},
  };
}

screen::StrokePoint scale_into(screen::StrokePoint point, const desktop::Rect& display) {
  return {point.x / kCanvasWidth * display.width + display.x, point.y / kCanvasHeight * display.height + display.y};
}

std::optional<Sample> sample_at(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x,
                                std::uint32_t y) {
  const std::uint64_t at = (std::uint64_t(y) * width + x) * 4;
  if (at + 3 > rgba.size()) return std::nullopt;
  return Sample{rgba[at], rgba[at + 1], rgba[at + 2]};
}

LiveProbes live_probes(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t w = width, h = height;
  const auto x = std::uint32_t(w * 600 / 1280);
  return {{x, std::uint32_t(h * 500 / 800)}, {x, std::uint32_t(h * 400 / 800)}};
}

std::string sample_text(const std::optional<Sample>& sample) {
  if (!sample) return "None";
  return fmt::format("Some([{}, {}, {}])", sample->red, sample->green, sample->blue);
}

}  // namespace zanvel::selftest::lasso
