// The stroke fixtures of the "lasso" self-test, in a 1280 x 800 design space (y downwards), and
// the pixel samples it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/screen/lasso.h"

namespace zanvel::selftest::lasso {

inline constexpr double kCanvasWidth = 1280;
inline constexpr double kCanvasHeight = 800;

struct Sample {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// 40 points around the ellipse and its first point again.
std::vector<screen::StrokePoint> ellipse();
// (200, 300) to (400, 300) in steps of 10.
std::vector<screen::StrokePoint> line();
// Five points about 2.83 apart.
std::vector<screen::StrokePoint> jitter();
// The lower half of the ellipse, from (750, 400) through (600, 500) to (450, 400).
std::vector<screen::StrokePoint> arc();

// The point mapped from the design space into `display`.
screen::StrokePoint scale_into(screen::StrokePoint point, const desktop::Rect& display);

// The red, green and blue of the pixel at (x, y) of an RGBA buffer `width` wide; none when they
// do not lie inside the buffer.
std::optional<Sample> sample_at(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x,
                                std::uint32_t y);

struct PixelAt {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// The arc's lowest point and the chord's midpoint in a capture of `width` x `height`.
struct LiveProbes {
  PixelAt arc;
  PixelAt chord;
};
LiveProbes live_probes(std::uint32_t width, std::uint32_t height);

// "Some([r, g, b])" or "None".
std::string sample_text(const std::optional<Sample>& sample);

}  // namespace zanvel::selftest::lasso
