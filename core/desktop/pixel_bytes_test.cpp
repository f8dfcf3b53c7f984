#include "core/desktop/pixel_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace zanvel::desktop {
namespace {

// Eight bytes 0..7 lent from `memory`; `returns` counts the give-backs.
struct Lender {
  std::array<std::uint8_t, 8> memory{};
  int returns = 0;
  PixelBytes lend() {
    std::iota(memory.begin(), memory.end(), std::uint8_t(0));
    return PixelBytes::lent(memory.data(), memory.size(), [this] { ++returns; });
  }
};

struct LentCase {
  const char* name;
  // Works on the lent bytes; what it leaves in `kept` is checked after the give-back count.
  std::function<void(std::optional<PixelBytes>& lent, std::optional<PixelBytes>& kept)> step;
  int returns_after_step;
  std::vector<std::uint8_t> kept_bytes;  // empty: `kept` is not looked at
  bool kept_in_lent_memory = false;
};

class LentPixelBytes : public ::testing::TestWithParam<LentCase> {};

TEST_P(LentPixelBytes, GoBackToTheLenderExactlyOnce) {
  const LentCase& c = GetParam();
  Lender lender;
  std::optional<PixelBytes> lent(lender.lend());
  std::optional<PixelBytes> kept;
  c.step(lent, kept);
  EXPECT_EQ(lender.returns, c.returns_after_step);
  if (!c.kept_bytes.empty()) {
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::vector<std::uint8_t>(kept->begin(), kept->end()), c.kept_bytes);
    EXPECT_EQ(kept->data() == lender.memory.data(), c.kept_in_lent_memory);
    EXPECT_EQ(kept->is_lent(), c.kept_in_lent_memory);
  }
  lent.reset();
  kept.reset();
  EXPECT_EQ(lender.returns, 1) << "every way out gives the memory back once";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LentPixelBytes,
    ::testing::Values(
        LentCase{"dropped", [](auto& lent, auto&) { lent.reset(); }, 1, {}},
        LentCase{"written_in_place",
                 [](auto& lent, auto& kept) {
                   (*lent)[0] = 42;
                   kept = std::move(lent);
                 },
                 0, {42, 1, 2, 3, 4, 5, 6, 7}, true},
        LentCase{"moved_on", [](auto& lent, auto& kept) { kept.emplace(std::move(*lent)); }, 0,
                 {0, 1, 2, 3, 4, 5, 6, 7}, true},
        LentCase{"overwritten_by_a_move", [](auto& lent, auto&) { *lent = PixelBytes{9, 9}; }, 1, {}},
        LentCase{"copied", [](auto& lent, auto& kept) { kept.emplace(*lent); }, 0, {0, 1, 2, 3, 4, 5, 6, 7},
                 false},
        LentCase{"copy_kept_after_the_lent_bytes_go",
                 [](auto& lent, auto& kept) {
                   kept.emplace(*lent);
                   lent.reset();
                 },
                 1, {0, 1, 2, 3, 4, 5, 6, 7}, false},
        LentCase{"shrunk",
                 [](auto& lent, auto& kept) {
                   lent->resize(3);
                   kept = std::move(lent);
                 },
                 0, {0, 1, 2}, true},
        LentCase{"grown_past_the_lent_size",
                 [](auto& lent, auto& kept) {
                   lent->resize(10);
                   (*lent)[8] = (*lent)[9] = 8;
                   kept = std::move(lent);
                 },
                 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8}, false},
        LentCase{"assigned_larger",
                 [](auto& lent, auto& kept) {
                   lent->assign(9, 5);
                   kept = std::move(lent);
                 },
                 1, {5, 5, 5, 5, 5, 5, 5, 5, 5}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PixelBytes, HeapBytesReadLikeAByteVector) {
  PixelBytes listed{1, 2, 3, 4};
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_FALSE(listed.is_lent());
  EXPECT_EQ(listed, PixelBytes({1, 2, 3, 4}));
  EXPECT_FALSE(listed == PixelBytes({1, 2, 3}));
  EXPECT_FALSE(listed == PixelBytes({1, 2, 3, 5}));
  EXPECT_EQ(PixelBytes(3, 0xF0), PixelBytes({0xF0, 0xF0, 0xF0}));
  EXPECT_EQ(PixelBytes(), PixelBytes(0));
  EXPECT_TRUE(PixelBytes().empty());

  listed.resize(6);
  listed[4] = listed[5] = 9;
  EXPECT_EQ(listed, PixelBytes({1, 2, 3, 4, 9, 9})) << "growth keeps the first bytes";
  listed.resize(2);
  EXPECT_EQ(listed, PixelBytes({1, 2}));
  listed.assign(3, 7);
  EXPECT_EQ(listed, PixelBytes({7, 7, 7}));

  std::span<const std::uint8_t> view = listed;
  EXPECT_EQ(view.data(), listed.data());
  EXPECT_EQ(view.size(), 3u);
}

}  // namespace
}  // namespace zanvel::desktop
