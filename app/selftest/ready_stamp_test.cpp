// The ready stamp: which shown stamps reach a report's, and the stamp read from a screen cut.
#include "app/selftest/ready_stamp.h"

#include <gtest/gtest.h>

#include "app/selftest/scripted_screen_for_tests.h"

namespace zanvel::selftest::ready_stamp {
namespace {

TEST(ReadyStamp, AShownStampReachesReportsUpToHalfTheCycleBehindIt) {
  struct Case {
    int shown;
    int reported;
    bool reached;
  };
  const Case cases[] = {
      {5, 5, true},   {6, 5, true},    {20, 5, true},  {21, 5, false}, {4, 5, false},
      {1, 31, true},  {15, 31, true},  {16, 31, false}, {31, 1, false}, {0, 3, false},
      {3, 0, false},  {32, 1, false},  {0, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(stamp_reached(c.shown, c.reported), c.reached) << c.shown << " " << c.reported;
}

TEST(ReadyStamp, ReadsTheCornerAgainstThePixelsUnderIt) {
  struct Case {
    const char* what;
    std::uint8_t shade;
    int stamp;
    int alpha;
    std::uint32_t width;
    std::uint32_t height;
    int scale;
    std::optional<int> read;
  };
  const Case cases[] = {
      {"the test display's grey, lowest bit", 128, 1, 12, 7, 3, 1, 1},
      {"every other bit", 128, 21, 12, 7, 3, 1, 21},
      {"every bit", 128, 31, 12, 7, 3, 1, 31},
      {"white", 255, 10, 12, 7, 3, 1, 10},
      {"a dim grey that still carries it", 60, 22, 12, 7, 3, 1, 22},
      {"no stamp drawn", 128, 0, 12, 7, 3, 1, 0},
      {"two screen pixels a page pixel", 128, 13, 12, 12, 4, 2, 13},
      {"too dark to carry a faint stamp", 20, 31, 12, 7, 3, 1, std::nullopt},
      {"the same dark grey under a stronger stamp", 20, 19, 48, 7, 3, 1, 19},
      {"a light grey under a stronger stamp", 236, 12, 48, 7, 3, 1, 12},
      {"narrower than the stamp", 128, 1, 12, 4, 3, 1, std::nullopt},
      {"no row under the stamp", 128, 1, 12, 7, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const shots::RgbaImage cut = testing::window_pixels({c.shade, c.stamp}, c.width, c.height, c.alpha, c.scale);
    EXPECT_EQ(captured_stamp(cut, c.scale, c.alpha), c.read) << c.what;
  }
}

}  // namespace
}  // namespace zanvel::selftest::ready_stamp
