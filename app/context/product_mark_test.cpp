#include "app/context/product_mark.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include <gtest/gtest.h>

namespace zanvel::context {
namespace {

std::uint8_t alpha_at(const shell::Image& image, int x, int y) {
  return image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3];
}

TEST(ProductMark, TileIsOpaqueWithClearCornersAtEverySize) {
  for (int size : {16, 32, 256}) {
    shell::Image mark = product_mark(size);
    ASSERT_EQ(mark.width, size);
    ASSERT_EQ(mark.rgba.size(), static_cast<std::size_t>(size) * size * 4);
    EXPECT_EQ(alpha_at(mark, 0, 0), 0) << size;
    EXPECT_EQ(alpha_at(mark, size - 1, size - 1), 0) << size;
    EXPECT_EQ(alpha_at(mark, size / 2, size / 2), 255) << size;
  }
  EXPECT_TRUE(product_mark(0).rgba.empty());
}

TEST(ProductMark, PngRoundTripsThePixels) {
  shell::Image mark = product_mark(32);
  auto png = encode_png(mark);
  ASSERT_TRUE(png.has_value()) << png.error().message;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(decoded), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(decoded));
  int stride = gdk_pixbuf_get_rowstride(decoded);
  const guchar* pixels = gdk_pixbuf_read_pixels(decoded);
  for (int y = 0; y < 32; ++y) {
    ASSERT_EQ(0, std::memcmp(pixels + y * stride, mark.rgba.data() + y * 32 * 4, 32 * 4)) << "row " << y;
  }
  g_object_unref(loader);

  EXPECT_FALSE(encode_png(shell::Image{2, 2, {1, 2, 3}}).has_value());
}

}  // namespace
}  // namespace zanvel::context
