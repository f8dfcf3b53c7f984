#include "app/selftest/overlay_points.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace zanvel::selftest::overlay {
namespace {

constexpr double kInset = 24;
constexpr int kGridSteps = 8;

double axis_gap(double p, double start, double length) {
  if (p < start) return start - p;
  if (p > start + length) return p - (start + length);
  return 0;
}

double clearance(const std::vector<island::HitRect>& rects, PagePoint p) {
  double nearest = INFINITY;
  for (const island::HitRect& r : rects) {
    nearest = std::min(nearest, std::hypot(axis_gap(p.x, r.x, r.width), axis_gap(p.y, r.y, r.height)));
  }
  return nearest;
}

}  // namespace

bool is_fixture_magenta(const Pixel& pixel) { return pixel[0] >= 235 && pixel[1] <= 20 && pixel[2] >= 235; }

std::string pixel_text(const Pixel& pixel) { return fmt::format("[{}, {}, {}]", pixel[0], pixel[1], pixel[2]); }

PagePoint inside_point(const std::vector<island::HitRect>& rects) {
  const island::HitRect* best = nullptr;
  std::int64_t best_area = -1;
  for (const island::HitRect& r : rects) {
    const std::int64_t area = std::int64_t(r.width) * std::int64_t(r.height);
    if (area >= best_area) {
      best_area = area;
      best = &r;
    }
  }
  if (best == nullptr) return {};
  return {best->x + best->width * 0.5, best->y + best->height * 0.5};
}

std::expected<PagePoint, std::string> transparent_point(const std::vector<island::HitRect>& rects,
                                                        const window::WindowMetrics& island) {
  const double width = island.width / island.scale;
  const double height = island.height / island.scale;
  if (width - kInset <= kInset || height - kInset <= kInset) {
    return std::unexpected(std::string("island window too small for transparent sample point"));
  }
  PagePoint best;
  double best_clearance = -1;
  for (int i = 0; i <= kGridSteps; ++i) {
    for (int j = 0; j <= kGridSteps; ++j) {
      const PagePoint candidate{kInset + i * (width - 2 * kInset) / kGridSteps,
                                kInset + j * (height - 2 * kInset) / kGridSteps};
      const double gap = clearance(rects, candidate);
      if (gap > best_clearance) {
        best_clearance = gap;
        best = candidate;
      }
    }
  }
  if (best_clearance < kRequiredClearance) {
    return std::unexpected(fmt::format("no transparent point at least {}px from hit rects (best {:.1f}px)",
                                       kRequiredClearance, best_clearance));
  }
  return best;
}

std::expected<Fraction, std::string> to_display_fraction(const desktop::Rect& display,
                                                         const window::WindowMetrics& island, PagePoint point) {
  if (display.width <= 0 || display.height <= 0) return std::unexpected(std::string("display has non-positive bounds"));
  const double screen_x = island.x + point.x * island.scale;
  const double screen_y = island.y + point.y * island.scale;
  const Fraction f{(screen_x - display.x) / display.width, (screen_y - display.y) / display.height};
  const auto inside = [](double v) { return v >= 0 && v < 1; };
  if (!inside(f.x) || !inside(f.y)) {
    return std::unexpected(fmt::format("sample point ({:.3f}, {:.3f}) is outside display", f.x, f.y));
  }
  return f;
}

std::expected<Pixel, std::string> sample_pixel(const desktop::CapturedFrame& frame, Fraction at) {
  if (frame.pixel_width == 0 || frame.pixel_height == 0) return std::unexpected(std::string("captured frame is empty"));
  const auto place = [](double fraction, std::uint32_t size) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(fraction * size), 0.0, double(size - 1)));
  };
  const std::uint32_t column = place(at.x, frame.pixel_width);
  const std::uint32_t row = place(at.y, frame.pixel_height);
  const std::size_t offset = (std::size_t(row) * frame.pixel_width + column) * 4;
  if (offset + 3 > frame.pixels.size()) return std::unexpected(fmt::format("pixel ({},{}) out of frame bounds", column, row));
  return Pixel{frame.pixels[offset], frame.pixels[offset + 1], frame.pixels[offset + 2]};
}

}  // namespace zanvel::selftest::overlay
