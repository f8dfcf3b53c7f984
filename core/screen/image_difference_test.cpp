#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/screen/image_difference.h"

#include "core/screen/image.h"

namespace zanvel::screen {
namespace {

// A PNG of one colour all over.
Bytes solid(std::uint32_t width, std::uint32_t height, std::uint8_t grey, std::uint8_t alpha = 255) {
  Bytes rgba(std::size_t(width) * height * 4);
  for (std::size_t at = 0; at < rgba.size(); at += 4) {
    rgba[at] = rgba[at + 1] = rgba[at + 2] = grey;
    rgba[at + 3] = alpha;
  }
  auto png = encode_png(rgba, width, height);
  EXPECT_TRUE(png.has_value());
  return png.value_or(Bytes{});
}

TEST(ImageDifference, CountsTheCellsThatChangedByMoreThan24) {
  const Bytes base = solid(320, 200, 100);
  struct Case {
    const char* name;
    Bytes other;
    double share;
  };
  const Case cases[] = {
      {"identical", base, 0.0},
      {"25 brighter", solid(320, 200, 125), 1.0},
      {"24 brighter", solid(320, 200, 124), 0.0},
      {"24 darker at another size", solid(1600, 1000, 76), 0.0},
      {"25 darker at another size", solid(160, 100, 75), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(image_difference(base, c.other), c.share) << c.name;
  }
}

TEST(ImageDifference, CountsAChangedPartOfTheScreen) {
  Bytes rgba(std::size_t(320) * 200 * 4, 0);
  for (std::size_t at = 3; at < rgba.size(); at += 4) rgba[at] = 255;
  // The left quarter turns white.
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x = 0; x < 80; ++x) {
      std::size_t at = (std::size_t(y) * 320 + x) * 4;
      rgba[at] = rgba[at + 1] = rgba[at + 2] = 255;
    }
  }
  auto changed = encode_png(rgba, 320, 200);
  ASSERT_TRUE(changed);
  EXPECT_DOUBLE_EQ(image_difference(solid(320, 200, 0), *changed), 0.25);
}

// A 320 x 200 PNG of grey 20 with white columns from x = `from` up to `to`.
Bytes columns(std::uint32_t from, std::uint32_t to) {
  Bytes rgba(std::size_t(320) * 200 * 4, 20);
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x = 0; x < 320; ++x) {
      std::uint8_t* pixel = &rgba[(std::size_t(y) * 320 + x) * 4];
      if (x >= from && x < to) pixel[0] = pixel[1] = pixel[2] = 255;
      pixel[3] = 255;
    }
  }
  return encode_png(rgba, 320, 200).value_or(Bytes{});
}

TEST(DrawingKept, TheShareOfTheFirstDrawingsCellsThatTheSecondShowsAlike) {
  const Bytes empty = columns(0, 0);
  const Bytes drawn = columns(0, 80);
  struct Case {
    const char* name;
    Bytes again;
    double kept;
  };
  const Case cases[] = {
      {"drawn again whole", drawn, 1.0},
      {"nothing drawn again", empty, 0.0},
      {"half drawn again", columns(0, 40), 0.5},
      {"drawn again with more beside it", columns(0, 160), 1.0},
      {"not an image", Bytes{1, 2, 3}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(drawing_kept(empty, drawn, c.again), c.kept) << c.name;
  }
  EXPECT_DOUBLE_EQ(drawing_kept(empty, empty, empty), 0.0) << "a first drawing that changed nothing";
}

TEST(ImageDifference, GivesOneForWhatIsNotAnImage) {
  const Bytes image = solid(64, 40, 128);
  const std::string text = "not an image";
  const Bytes junk(text.begin(), text.end());
  EXPECT_DOUBLE_EQ(image_difference(junk, image), 1.0);
  EXPECT_DOUBLE_EQ(image_difference(image, junk), 1.0);
  EXPECT_DOUBLE_EQ(image_difference({}, {}), 1.0);
  EXPECT_DOUBLE_EQ(image_similarity(image, junk), 1.0);
}

TEST(ImageDifference, ReadsTransparencyAsGreyAndTheSimilarityAsWhite) {
  const Bytes clear = solid(320, 200, 0, 0);
  EXPECT_DOUBLE_EQ(image_difference(clear, solid(320, 200, 128)), 0.0);
  EXPECT_DOUBLE_EQ(image_difference(clear, solid(320, 200, 255)), 1.0);
  EXPECT_DOUBLE_EQ(image_similarity(clear, solid(320, 200, 255)), 0.0);
  EXPECT_DOUBLE_EQ(image_similarity(clear, solid(320, 200, 128)), 1.0);
}

}  // namespace
}  // namespace zanvel::screen
