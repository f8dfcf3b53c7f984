#include "app/selftest/dashboard_shot_check.h"

#include <gtest/gtest.h>

namespace zanvel::selftest::dashboard_shot {
namespace {

// A 400 x 200 picture of grey 30 with a white block from x = `from` to `to` over its top half.
shots::RgbaImage picture(std::uint32_t from, std::uint32_t to) {
  shots::RgbaImage image{400, 200, std::vector<std::uint8_t>(400 * 200 * 4, 30)};
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x = 0; x < 400; ++x) {
      std::uint8_t* pixel = &image.rgba[(std::size_t(y) * 400 + x) * 4];
      if (y < 100 && x >= from && x < to) pixel[0] = pixel[1] = pixel[2] = 255;
      pixel[3] = 255;
    }
  }
  return image;
}

TEST(DashboardShotContent, EachPictureShowsContentOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<PagePicture> pictures;
    std::optional<std::string> fault;
  };
  const std::vector<Case> cases{
      {"two pages of their own", {{"home", picture(120, 260)}, {"store", picture(260, 400)}}, std::nullopt},
      {"a blank page", {{"home", picture(120, 260)}, {"store", picture(0, 0)}}, "store shows nothing"},
      {"content only in the sidebar", {{"store", picture(0, 100)}}, "store shows nothing"},
      {"the same page twice", {{"home", picture(120, 260)}, {"store", picture(120, 260)}}, "store looks like home"},
      {"pages that differ only in the sidebar",
       {{"home", picture(0, 260)}, {"store", picture(40, 260)}},
       "store looks like home"},
      {"a picture without pixels", {{"home", shots::RgbaImage{}}}, "home shows nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_fault(c.pictures), c.fault) << c.name;
}

}  // namespace
}  // namespace zanvel::selftest::dashboard_shot
