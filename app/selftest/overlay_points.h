// The geometry of the overlay self-test: the points it clicks and samples, chosen from the
// island's reported hit rectangles and turned into fractions of a display, and pixel reads from
// a capture. Pure; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "app/island/window_watch.h"
#include "app/selftest/window.h"
#include "core/desktop/records.h"

namespace zanvel::selftest::overlay {

struct PagePoint {
  double x = 0;  // island page pixels
  double y = 0;
};

// A point as fractions of a display's width and height, each in [0, 1).
struct Fraction {
  double x = 0;
  double y = 0;
};

using Pixel = std::array<std::uint8_t, 3>;

inline constexpr Pixel kFixtureColour{255, 0, 255};
inline constexpr double kRequiredClearance = 40;

bool is_fixture_magenta(const Pixel& pixel);
// "[r, g, b]"
std::string pixel_text(const Pixel& pixel);

// The centre of the largest rectangle; of equal ones the later.
PagePoint inside_point(const std::vector<island::HitRect>& rects);

// Of a 9 x 9 grid over the island inset by 24 page pixels, the point farthest from every
// rectangle (the first of equals), when it is at least 40 pixels from all of them.
std::expected<PagePoint, std::string> transparent_point(const std::vector<island::HitRect>& rects,
                                                        const window::WindowMetrics& island);

std::expected<Fraction, std::string> to_display_fraction(const desktop::Rect& display,
                                                         const window::WindowMetrics& island, PagePoint point);

std::expected<Pixel, std::string> sample_pixel(const desktop::CapturedFrame& frame, Fraction at);

}  // namespace zanvel::selftest::overlay
