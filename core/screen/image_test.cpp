#include "core/screen/image.h"

#include <gtest/gtest.h>

#include "core/screen/stroke.h"

namespace zanvel::screen {
namespace {

// Pixel (x, y) carries red = x, green = y (mod 256).
Bytes gradient(std::uint32_t width, std::uint32_t height) {
  Bytes pixels(std::size_t(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
      p[0] = x & 0xff, p[1] = y & 0xff, p[2] = 0, p[3] = 255;
    }
  }
  return pixels;
}

TEST(Downscale, SizesAndSourcePixels) {
  struct Case {
    std::uint32_t width, height, max_width, out_width, out_height;
  };
  for (Case c : {Case{2560, 1440, 1280, 1280, 720}, Case{2560, 1440, 2560, 2560, 1440},
                 Case{2560, 1440, 4000, 2560, 1440}, Case{2560, 1440, 0, 2560, 1440},
                 Case{1000, 3, 100, 100, 1}}) {
    auto out = downscale_to_width(gradient(c.width, c.height), c.width, c.height, c.max_width);
    EXPECT_EQ(out.width, c.out_width) << c.width << "->" << c.max_width;
    EXPECT_EQ(out.height, c.out_height) << c.width << "->" << c.max_width;
    EXPECT_EQ(out.pixels.size(), std::size_t(c.out_width) * c.out_height * 4);
  }
  auto half = downscale_to_width(gradient(2560, 1440), 2560, 1440, 1280);
  const std::uint8_t* p = &half.pixels[(std::size_t(100) * 1280 + 77) * 4];
  EXPECT_EQ(p[0], (2 * 77) & 0xff);
  EXPECT_EQ(p[1], (2 * 100) & 0xff);
  auto short_buffer = downscale_to_width(Bytes(4 * 4, 9), 4, 4, 2);
  EXPECT_EQ(short_buffer.pixels, Bytes({9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}))
      << "source pixels beyond the buffer stay zero";
}

TEST(LumaGrid, Cases) {
  Bytes transparent = {200, 10, 10, 0};
  EXPECT_EQ(luma_grid(transparent, 1, 1, 1, 1, BlendAlpha::On), Bytes{128});
  EXPECT_EQ(luma_grid(transparent, 1, 1, 1, 1, BlendAlpha::Off),
            Bytes{std::uint8_t((77 * 200 + 150 * 10 + 29 * 10) / 256)});
  Bytes white_black = {255, 255, 255, 255, 0, 0, 0, 255};
  EXPECT_EQ(luma_grid(white_black, 2, 1, 1, 1, BlendAlpha::Off), Bytes{127});
  EXPECT_EQ(luma_grid(white_black, 2, 1, 2, 1, BlendAlpha::Off), Bytes({255, 0}));
  EXPECT_EQ(luma_grid({}, 0, 0, 3, 2, BlendAlpha::Off), Bytes(6, 0));
  EXPECT_TRUE(luma_grid(white_black, 2, 1, 0, 5, BlendAlpha::Off).empty());
  EXPECT_EQ(luma_grid(white_black, 2, 1, 4, 1, BlendAlpha::Off), Bytes({255, 0, 0, 0}))
      << "cells that no pixel reaches stay 0";
}

TEST(EncodeJpeg, SizeChecksAndQualityClamps) {
  auto empty = encode_jpeg({}, 0, 0, 70);
  EXPECT_TRUE(empty || empty.error().message.rfind("encode JPEG failed: ", 0) == 0)
      << "an empty picture passes the size check";
  EXPECT_EQ(encode_jpeg({}, 1, 1, 70).error().message, "invalid RGBA buffer dimensions for JPEG");
  EXPECT_EQ(encode_jpeg(Bytes(15, 0), 2, 2, 70).error().message,
            "invalid RGBA buffer dimensions for JPEG");
  Bytes picture = gradient(64, 48);
  picture.resize(picture.size() + 7, 1);  // extra bytes are ignored
  auto at_zero = encode_jpeg(picture, 64, 48, 0);
  auto at_one = encode_jpeg(picture, 64, 48, 1);
  auto at_max = encode_jpeg(picture, 64, 48, 255);
  auto at_hundred = encode_jpeg(picture, 64, 48, 100);
  ASSERT_TRUE(at_zero && at_one && at_max && at_hundred) << at_zero.error().message;
  EXPECT_EQ(*at_zero, *at_one);
  EXPECT_EQ(*at_max, *at_hundred);
  auto decoded = decode_image(*at_hundred);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 64u);
  EXPECT_EQ(decoded->height, 48u);
}

TEST(EncodePng, RoundTripsExactly) {
  Bytes picture = gradient(33, 17);
  picture[3] = 10;
  auto png = encode_png(picture, 33, 17);
  ASSERT_TRUE(png);
  auto decoded = decode_image(*png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels, picture);
}

TEST(DecodeImage, Errors) {
  EXPECT_EQ(decode_image({}).error().message.rfind("guess image format failed: ", 0), 0u);
  EXPECT_EQ(decode_image(Bytes{'G', 'I', 'F', '8'}).error().message.rfind("decode image failed: ", 0), 0u);
  Bytes broken = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
  EXPECT_EQ(decode_image(broken).error().message.rfind("decode image failed: ", 0), 0u);
}

TEST(ResizeForModel, SquareWithBlackPadding) {
  Bytes white(std::size_t(200) * 100 * 4, 255);
  auto png = encode_png(white, 200, 100);
  ASSERT_TRUE(png);
  auto square = resize_for_model(*png, 1000, 563);
  ASSERT_TRUE(square);
  auto decoded = decode_image(*square);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1000u);
  EXPECT_EQ(decoded->height, 1000u);
  auto at = [&](int x, int y) { return decoded->pixels[(std::size_t(y) * 1000 + x) * 4]; };
  EXPECT_GT(at(500, 300), 240);
  EXPECT_LT(at(500, 700), 15) << "below row 563 the square stays black";
  auto tiny = resize_for_model(*png, 0, 0);
  ASSERT_TRUE(tiny);
  auto tiny_decoded = decode_image(*tiny);
  EXPECT_GT(tiny_decoded->pixels[0], 200) << "0 x 0 scales to 1 x 1";
  EXPECT_LT(tiny_decoded->pixels[(std::size_t(10) * 1000 + 10) * 4], 15);
  EXPECT_EQ(resize_for_model(Bytes{1, 2, 3}, 10, 10).error().message.rfind("decode image failed", 0), 0u);
}

TEST(DrawStroke, GivesUpAndDraws) {
  Bytes black(std::size_t(100) * 100 * 4, 0);
  desktop::Rect rect{1000, 0, 100, 100};
  std::vector<StrokePoint> line = {{1010, 50}, {1090, 50}};
  EXPECT_FALSE(draw_stroke(black, 100, 100, std::vector<StrokePoint>{{1010, 50}}, rect));
  EXPECT_FALSE(draw_stroke(black, 100, 100, line, {0, 0, 0, 100}));
  EXPECT_FALSE(draw_stroke(black, 0, 100, line, rect));
  auto drawn = draw_stroke(black, 100, 100, line, rect);
  ASSERT_TRUE(drawn);
  const std::uint8_t* centre = &(*drawn)[(std::size_t(50) * 100 + 50) * 4];
  EXPECT_EQ(centre[0], 38);
  EXPECT_EQ(centre[1], 166);
  EXPECT_EQ(centre[2], 255);
  const std::uint8_t* far = &(*drawn)[(std::size_t(5) * 100 + 50) * 4];
  EXPECT_EQ(far[0] + far[1] + far[2] + far[3], 0);
}

TEST(OverlayLasso, OnlyFreshStrokesOnTheCapturedDisplay) {
  using namespace std::chrono_literals;
  LassoStroke lasso;
  Bytes picture(std::size_t(50) * 50 * 4, 0);
  auto now = std::chrono::steady_clock::now();
  auto stroke = [&](std::uint32_t display, std::chrono::milliseconds age, std::size_t points) {
    std::vector<StrokePoint> path = {{5, 5}, {40, 40}, {10, 40}};
    path.resize(points);
    lasso.set_mark(LassoMark{path, now - age, {0, 0, 50, 50}, display});
  };
  stroke(3, 15000ms, 3);
  EXPECT_TRUE(overlay_lasso(lasso, picture, 50, 50, 3, 70, now));
  stroke(3, 15100ms, 3);
  EXPECT_FALSE(overlay_lasso(lasso, picture, 50, 50, 3, 70, now));
  stroke(4, 0ms, 3);
  EXPECT_FALSE(overlay_lasso(lasso, picture, 50, 50, 3, 70, now));
  stroke(3, 0ms, 1);
  EXPECT_FALSE(overlay_lasso(lasso, picture, 50, 50, 3, 70, now));
}

TEST(MarkJpeg, DrawsTheStrokeOrGivesNothing) {
  Bytes white(std::size_t(64) * 64 * 4, 255);
  auto jpeg = encode_jpeg(white, 64, 64, 90);
  ASSERT_TRUE(jpeg);
  std::vector<StrokePoint> line = {{4, 32}, {60, 32}};
  auto marked = mark_jpeg(*jpeg, line, {0, 0, 64, 64}, 90);
  ASSERT_TRUE(marked);
  auto image = decode_image(*marked);
  ASSERT_TRUE(image);
  EXPECT_TRUE(has_blue_mark_near(image->pixels, image->width, 32, 32));
  EXPECT_FALSE(has_blue_mark_near(image->pixels, image->width, 32, 8));
  EXPECT_FALSE(mark_jpeg(Bytes{1, 2, 3}, line, {0, 0, 64, 64}, 90));
  EXPECT_FALSE(mark_jpeg(*jpeg, std::vector<StrokePoint>{{4, 32}}, {0, 0, 64, 64}, 90));
}

TEST(HasBlueMarkNear, ImageEdges) {
  Bytes rgba(std::size_t(10) * 10 * 4, 255);
  auto paint = [&](std::uint32_t x, std::uint32_t y) {
    std::size_t at = (std::size_t(y) * 10 + x) * 4;
    rgba[at] = 38, rgba[at + 1] = 166, rgba[at + 2] = 255;
  };
  paint(0, 0);
  EXPECT_TRUE(has_blue_mark_near(rgba, 10, 2, 2));
  EXPECT_TRUE(has_blue_mark_near(rgba, 10, 4, 0));
  EXPECT_FALSE(has_blue_mark_near(rgba, 10, 5, 0));
  Bytes row_start(std::size_t(10) * 10 * 4, 255);
  std::swap(rgba, row_start);
  paint(0, 2);
  // Columns past the right edge are skipped, not read from the start of the next row.
  EXPECT_FALSE(has_blue_mark_near(rgba, 10, 9, 1));
  EXPECT_FALSE(has_blue_mark_near(rgba, 10, 1000, 1000));
  // Offsets of the largest rows and widths neither overflow nor wrap back into the buffer.
  constexpr std::uint32_t kMax = 0xFFFFFFFFu;
  EXPECT_FALSE(has_blue_mark_near(rgba, kMax, kMax, kMax));
  EXPECT_FALSE(has_blue_mark_near(rgba, 0x40000000u, 20, 5));  // 32-bit offsets of row 1 land on (0, 2)
}

}  // namespace
}  // namespace zanvel::screen
