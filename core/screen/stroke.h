// Drawing the user's pointer stroke into a screenshot: the smoothed, outlined line and the
// overlay step of the screenshot pipeline. Stateless apart from the shared LassoStroke it reads;
// safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/desktop/records.h"
#include "core/screen/image.h"
#include "core/screen/lasso.h"

namespace zanvel::screen {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// A finished stroke older than this is no longer drawn.
inline constexpr std::chrono::milliseconds kLassoFreshness{15000};

// Blends each segment of `points` into `rgba` (changed in place) as an antialiased line.
void draw_polyline(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                   std::span<const StrokePoint> points, double half_width, Colour colour,
                   double opacity);

// A copy of the picture with the stroke (desktop coordinates on `display_rect`) drawn in; none
// for fewer than 2 points, an empty rectangle or an empty picture.
std::optional<Bytes> draw_stroke(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                 std::uint32_t height, std::span<const StrokePoint> points,
                                 const desktop::Rect& display_rect);

// JPEG of the picture with the last finished stroke drawn in, when that stroke is on `display`
// and fresh at `now`; none otherwise.
std::optional<Bytes> overlay_lasso(const LassoStroke& lasso, std::span<const std::uint8_t> rgba,
                                   std::uint32_t width, std::uint32_t height,
                                   std::uint32_t display, std::uint8_t quality,
                                   std::chrono::steady_clock::time_point now =
                                       std::chrono::steady_clock::now());

// The encoded picture (any format decode_image reads) with the stroke drawn in, as JPEG of
// `quality`; none when it does not decode, the stroke cannot be drawn or the encoding fails.
std::optional<Bytes> mark_jpeg(std::span<const std::uint8_t> encoded, std::span<const StrokePoint> points,
                               const desktop::Rect& display_rect, std::uint8_t quality);

// Whether a pixel within 4 rows and columns of (x, y) shows the mark's bright blue.
bool has_blue_mark_near(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y);

}  // namespace zanvel::screen
