#include "core/screen/stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zanvel::screen {
namespace {

std::uint8_t blend_channel(std::uint8_t old, std::uint8_t colour, double coverage) {
  double value = std::round(old * (1 - coverage) + colour * coverage);
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

void draw_segment(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                  StrokePoint a, StrokePoint b, double r, Colour colour, double opacity) {
  long first_column = static_cast<long>(std::floor(std::max(std::min(a.x, b.x) - r - 1, 0.0)));
  long last_column = static_cast<long>(
      std::ceil(std::min(std::max(a.x, b.x) + r + 1, static_cast<double>(width) - 1)));
  long first_row = static_cast<long>(std::floor(std::max(std::min(a.y, b.y) - r - 1, 0.0)));
  long last_row = static_cast<long>(
      std::ceil(std::min(std::max(a.y, b.y) + r + 1, static_cast<double>(height) - 1)));
  double dx = b.x - a.x, dy = b.y - a.y;
  double length_squared = dx * dx + dy * dy;
  for (long j = first_row; j <= last_row; ++j) {
    for (long i = first_column; i <= last_column; ++i) {
      if (i < 0 || j < 0 || i >= long(width) || j >= long(height)) continue;
      double cx = i + 0.5, cy = j + 0.5;
      double t = length_squared == 0
                     ? 0
                     : std::clamp(((cx - a.x) * dx + (cy - a.y) * dy) / length_squared, 0.0, 1.0);
      double d = std::hypot(cx - (a.x + t * dx), cy - (a.y + t * dy));
      if (d > r + 0.75) continue;
      double coverage = std::clamp((r + 0.75 - d) / 1.5, 0.0, 1.0) * opacity;
      std::size_t at = (std::size_t(j) * width + std::size_t(i)) * 4;
      if (at + 4 > rgba.size()) continue;
      rgba[at] = blend_channel(rgba[at], colour.red, coverage);
      rgba[at + 1] = blend_channel(rgba[at + 1], colour.green, coverage);
      rgba[at + 2] = blend_channel(rgba[at + 2], colour.blue, coverage);
      rgba[at + 3] = 255;
    }
  }
}

std::vector<StrokePoint> smooth_path(const std::vector<StrokePoint>& p) {
  if (p.size() == 2) return p;
  std::vector<StrokePoint> path{p.front()};
  StrokePoint start = p.front();
  for (std::size_t k = 1; k + 1 < p.size(); ++k) {
    StrokePoint control = p[k];
    StrokePoint end{(p[k].x + p[k + 1].x) / 2, (p[k].y + p[k + 1].y) / 2};
    for (int step = 1; step <= 6; ++step) {
      double t = step / 6.0;
      double w0 = (1 - t) * (1 - t), w1 = 2 * t * (1 - t), w2 = t * t;
      path.push_back({w0 * start.x + w1 * control.x + w2 * end.x,
                      w0 * start.y + w1 * control.y + w2 * end.y});
    }
    start = end;
  }
  path.push_back(p.back());
  return path;
}

}  // namespace

void draw_polyline(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                   std::span<const StrokePoint> points, double half_width, Colour colour,
                   double opacity) {
  for (std::size_t k = 1; k < points.size(); ++k) {
    draw_segment(rgba, width, height, points[k - 1], points[k], half_width, colour, opacity);
  }
}

std::optional<Bytes> draw_stroke(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                 std::uint32_t height, std::span<const StrokePoint> points,
                                 const desktop::Rect& display_rect) {
  if (points.size() < 2 || !(display_rect.width > 0) || !(display_rect.height > 0) ||
      width == 0 || height == 0) {
    return std::nullopt;
  }
  std::vector<StrokePoint> mapped;
  mapped.reserve(points.size());
  for (const StrokePoint& p : points) {
    mapped.push_back({(p.x - display_rect.x) / display_rect.width * width,
                      (p.y - display_rect.y) / display_rect.height * height});
  }
  std::vector<StrokePoint> path = smooth_path(mapped);
  Bytes copy(rgba.begin(), rgba.end());
  double outline = std::max<double>(10, width / 140) / 2;
  double core = std::max<double>(5, width / 230) / 2;
  draw_polyline(copy, width, height, path, outline, {8, 13, 31}, 0.85);
  draw_polyline(copy, width, height, path, core, {38, 166, 255}, 1.0);
  return copy;
}

std::optional<Bytes> overlay_lasso(const LassoStroke& lasso, std::span<const std::uint8_t> rgba,
                                   std::uint32_t width, std::uint32_t height,
                                   std::uint32_t display, std::uint8_t quality,
                                   std::chrono::steady_clock::time_point now) {
  std::optional<LassoMark> stroke = lasso.mark();
  if (!stroke || stroke->display != display) return std::nullopt;
  if (now - stroke->stored_at > kLassoFreshness) return std::nullopt;
  auto drawn = draw_stroke(rgba, width, height, stroke->points, stroke->display_rect);
  if (!drawn) return std::nullopt;
  auto jpeg = encode_jpeg(*drawn, width, height, quality);
  if (!jpeg) return std::nullopt;
  return std::move(*jpeg);
}

std::optional<Bytes> mark_jpeg(std::span<const std::uint8_t> encoded, std::span<const StrokePoint> points,
                               const desktop::Rect& display_rect, std::uint8_t quality) {
  auto image = decode_image(encoded);
  if (!image) return std::nullopt;
  auto drawn = draw_stroke(image->pixels, image->width, image->height, points, display_rect);
  if (!drawn) return std::nullopt;
  auto jpeg = encode_jpeg(*drawn, image->width, image->height, quality);
  if (!jpeg) return std::nullopt;
  return std::move(*jpeg);
}

bool has_blue_mark_near(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  for (std::int64_t dy = -4; dy <= 4; ++dy) {
    const std::int64_t row = std::clamp<std::int64_t>(std::int64_t(y) + dy, 0, kMax);
    for (std::int64_t dx = -4; dx <= 4; ++dx) {
      const std::int64_t column = std::int64_t(x) + dx;
      if (column < 0 || column >= std::int64_t(width)) continue;
      // Pixel indexes fit 64 bits unsigned; the byte offset is taken only inside the buffer.
      const std::uint64_t pixel = std::uint64_t(row) * width + std::uint64_t(column);
      if (pixel >= rgba.size() / 4) continue;
      const std::size_t at = std::size_t(pixel) * 4;
      if (rgba[at] <= 99 && rgba[at + 1] >= 131 && rgba[at + 2] >= 201) return true;
    }
  }
  return false;
}

}  // namespace zanvel::screen
