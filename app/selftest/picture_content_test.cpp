#include "app/selftest/picture_content.h"

#include <gtest/gtest.h>

namespace zanvel::selftest::shots {
namespace {

// A 200 x 100 picture of grey 30 whose first `marked` columns are white.
RgbaImage picture(std::uint32_t marked) {
  RgbaImage image{200, 100, std::vector<std::uint8_t>(200 * 100 * 4, 30)};
  for (std::uint32_t y = 0; y < 100; ++y) {
    for (std::uint32_t x = 0; x < marked; ++x) {
      std::uint8_t* pixel = &image.rgba[(std::size_t(y) * 200 + x) * 4];
      pixel[0] = pixel[1] = pixel[2] = 255;
    }
  }
  return image;
}

TEST(PictureContent, APictureShowsContentWhenOverOnePercentOfItDiffersFromItsGround) {
  struct Case {
    const char* name;
    RgbaImage image;
    bool shows;
  };
  const std::vector<Case> cases{
      {"one grey", picture(0), false},
      {"a white half", picture(100), true},
      {"one column of 200", picture(1), false},
      {"four columns of 200", picture(4), true},
      {"no pixels", RgbaImage{}, false},
      {"fewer bytes than its size", RgbaImage{200, 100, std::vector<std::uint8_t>(10, 255)}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(shows_content(c.image), c.shows) << c.name;
}

}  // namespace
}  // namespace zanvel::selftest::shots
