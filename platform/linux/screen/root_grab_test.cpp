#include "platform/linux/screen/root_grab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace zanvel::platform::screen {
namespace {

struct ConversionCase {
  std::size_t pixels;
  std::size_t target_offset;  // bytes past an aligned start
  bool in_place = false;        // the pixels are converted where they lie
};

// Seven pixels run the vector steps and the scalar tail; 70001 pixels at odd offsets run the
// streaming stores of whole frames with their unaligned head and tail; in place, the plain
// stores of the same steps.
class BgrxToRgba : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(BgrxToRgba, SwapsRedAndBlueAndSetsOrKeepsAlpha) {
  const auto [pixels, offset, in_place] = GetParam();
  std::vector<std::uint8_t> bgrx(pixels * 4);
  for (std::size_t i = 0; i < bgrx.size(); ++i) bgrx[i] = std::uint8_t(i * 7 + i / 4);
  for (bool keep_alpha : {false, true}) {
    std::vector<std::uint8_t> storage(pixels * 4 + 128, 0xee);
    const std::size_t to_aligned = (64 - reinterpret_cast<std::uintptr_t>(storage.data()) % 64) % 64;
    std::uint8_t* target = storage.data() + to_aligned + offset;
    if (in_place) {
      std::copy(bgrx.begin(), bgrx.end(), target);
      bgrx_to_rgba(target, target, pixels, keep_alpha);
    } else {
      bgrx_to_rgba(bgrx.data(), target, pixels, keep_alpha);
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* s = &bgrx[i * 4];
      const std::uint8_t* t = target + i * 4;
      wrong += t[0] != s[2] || t[1] != s[1] || t[2] != s[0] || t[3] != (keep_alpha ? s[3] : 255);
    }
    EXPECT_EQ(wrong, 0u) << pixels << " pixels at offset " << offset << ", keep alpha " << keep_alpha
                         << ", in place " << in_place;
    EXPECT_EQ(target[pixels * 4], 0xee) << "nothing written past the end";
    if (target > storage.data()) EXPECT_EQ(target[-1], 0xee) << "nothing written before the start";
  }
}

TEST(RootGrabber, AnAreaPastTheRootFailsAndLeavesTheConnectionUsable) {
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  RootGrabber grabber(*x);
  ASSERT_TRUE(grabber.uses_shared_memory());
  const std::uint32_t width = (*x)->screen().width_in_pixels, height = (*x)->screen().height_in_pixels;
  // The bands below the root's last row fail; the ones above it succeed.
  auto past = grabber.grab({0, 0, width, height + 200u});
  ASSERT_FALSE(past);
  EXPECT_NE(past.error().message().find("copy desktop pixels"), std::string::npos) << past.error().message();
  auto whole = grabber.grab({0, 0, width, height});
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(whole->size(), std::size_t(width) * height * 4);
}

TEST(RootGrabber, GrabsHoldTheirOwnSegmentsWhichComeBackForLaterGrabs) {
  auto x = x11::XConnection::open();
  ASSERT_TRUE(x);
  RootGrabber grabber(*x);
  const RootArea area{0, 0, 64, 64};
  std::vector<std::optional<desktop::PixelBytes>> held;
  std::set<const std::uint8_t*> memory;
  for (int i = 0; i < 3; ++i) {
    auto grabbed = grabber.grab(area);
    ASSERT_TRUE(grabbed) << grabbed.error().message();
    EXPECT_TRUE(grabbed->is_lent());
    memory.insert(grabbed->data());
    held.emplace_back(std::move(*grabbed));
  }
  EXPECT_EQ(memory.size(), 3u) << "a grab never reuses a segment that pixels still hold";
  EXPECT_EQ(grabber.segments().attached(), 3u);
  for (auto& pixels : held) pixels.reset();
  EXPECT_EQ(grabber.segments().attached(), 2u) << "two idle segments are kept, the third detached";
  auto again = grabber.grab(area);
  ASSERT_TRUE(again);
  EXPECT_TRUE(memory.contains(again->data())) << "a kept segment is used again";
  EXPECT_EQ(grabber.segments().attached(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BgrxToRgba,
                         ::testing::Values(ConversionCase{7, 0}, ConversionCase{7, 4}, ConversionCase{70001, 0},
                                           ConversionCase{70001, 4}, ConversionCase{70001, 12},
                                           ConversionCase{70001, 2}, ConversionCase{7, 0, true},
                                           ConversionCase{70001, 0, true}, ConversionCase{70001, 4, true}));

}  // namespace
}  // namespace zanvel::platform::screen
