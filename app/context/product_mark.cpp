#include "app/context/product_mark.h"

#include <algorithm>
#include <cmath>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace zanvel::context {
namespace {

// Signed distance from (x, y) to a rounded rectangle centred at (cx, cy) with half extents
// (hw, hh) and corner radius r; negative inside.
double rounded_rect_distance(double x, double y, double cx, double cy, double hw, double hh, double r) {
  double qx = std::abs(x - cx) - (hw - r);
  double qy = std::abs(y - cy) - (hh - r);
  double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// Coverage of a pixel by a shape whose edge is at distance `d` (in pixels), for smooth edges.
double coverage(double d) { return std::clamp(0.5 - d, 0.0, 1.0); }

struct Colour {
  double red, green, blue;
};

constexpr Colour kTile{0.07, 0.08, 0.10};
constexpr Colour kEye{0.45, 0.75, 1.0};

}  // namespace

shell::Image product_mark(int size) {
  shell::Image image;
  if (size < 1) {
    return image;
  }
  image.width = size;
  image.height = size;
  image.rgba.resize(static_cast<std::size_t>(size) * size * 4);
  const double s = size;
  const double half = s / 2.0;
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      double x = column + 0.5;
      double y = row + 0.5;
      double tile = coverage(rounded_rect_distance(x, y, half, half, half, half, s * 0.22));
      double left = coverage(rounded_rect_distance(x, y, s * 0.34, s * 0.48, s * 0.08, s * 0.16, s * 0.08));
      double right = coverage(rounded_rect_distance(x, y, s * 0.66, s * 0.48, s * 0.08, s * 0.16, s * 0.08));
      double eye = std::max(left, right);
      auto channel = [&](double tile_value, double eye_value) {
        return static_cast<std::uint8_t>(std::lround(255.0 * (tile_value * (1.0 - eye) + eye_value * eye)));
      };
      std::size_t at = (static_cast<std::size_t>(row) * size + column) * 4;
      image.rgba[at] = channel(kTile.red, kEye.red);
      image.rgba[at + 1] = channel(kTile.green, kEye.green);
      image.rgba[at + 2] = channel(kTile.blue, kEye.blue);
      image.rgba[at + 3] = static_cast<std::uint8_t>(std::lround(255.0 * tile));
    }
  }
  return image;
}

std::expected<std::string, ContextError> encode_png(const shell::Image& image) {
  if (image.width < 1 || image.height < 1 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return std::unexpected(ContextError{"encode png: not an RGBA image"});
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                               image.height, image.width * 4, nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = error != nullptr ? error->message : "unknown failure";
    g_clear_error(&error);
    return std::unexpected(ContextError{"encode png: " + message});
  }
  std::string bytes(buffer, length);
  g_free(buffer);
  return bytes;
}

}  // namespace zanvel::context
