#include "platform/linux/screen/root_grab.h"

#include <gtest/gtest.h>

namespace zanvel::platform::screen {
namespace {

TEST(BgrxToRgba, SwapsRedAndBlueAndSetsOrKeepsAlpha) {
  // Seven pixels: the vector steps and the scalar tail both run.
  std::vector<std::uint8_t> bgrx;
  for (std::uint8_t i = 0; i < 7; ++i) bgrx.insert(bgrx.end(), {i, std::uint8_t(i + 10), std::uint8_t(i + 20), std::uint8_t(i + 30)});
  std::vector<std::uint8_t> opaque(bgrx.size()), kept(bgrx.size());
  bgrx_to_rgba(bgrx.data(), opaque.data(), 7, false);
  bgrx_to_rgba(bgrx.data(), kept.data(), 7, true);
  for (std::uint8_t i = 0; i < 7; ++i) {
    EXPECT_EQ(opaque[i * 4], i + 20);
    EXPECT_EQ(opaque[i * 4 + 1], i + 10);
    EXPECT_EQ(opaque[i * 4 + 2], i);
    EXPECT_EQ(opaque[i * 4 + 3], 255);
    EXPECT_EQ(kept[i * 4 + 3], i + 30);
  }
}

}  // namespace
}  // namespace zanvel::platform::screen
