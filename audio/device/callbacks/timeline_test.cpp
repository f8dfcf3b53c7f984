#include "audio/device/callbacks/timeline.h"

#include <gtest/gtest.h>

#include <limits>

namespace zanvel::audio {
namespace {

TEST(SampleIndex, CountsPeriodsOfTheBufferInstantTowardZero) {
  struct Case {
    std::int64_t now, base, stream, callback, index;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  for (Case c : {Case{1'000'000, 0, 0, 0, 16}, Case{1'000'000, 0, 0, 62'500, 15},   // capture 62.5 us earlier
                 Case{1'000'000, 0, 62'499, 0, 16}, Case{0, 0, 0, 62'499, 0},         // -0.99 period rounds to 0
                 Case{0, 0, 0, 125'000, -2}, Case{5, 10, 0, 0, 0},                     // now before the base
                 Case{max, 0, 0, max, 0}}) {
    EXPECT_EQ(sample_index(c.now, c.base, c.stream, c.callback), c.index)
        << c.now << " " << c.base << " " << c.stream << " " << c.callback;
  }
}

TEST(ContinueIndex, KeepsTheRunningIndexWithinOneHundredMilliseconds) {
  EXPECT_EQ(continue_index(std::nullopt, 500), 500);
  EXPECT_EQ(continue_index(1000, 1000 + 1599), 1000);
  EXPECT_EQ(continue_index(1000, 1000 - 1599), 1000);
  EXPECT_EQ(continue_index(1000, 1000 + 1600), 2600);
  EXPECT_EQ(continue_index(1000, 1000 - 1600), -600);
  EXPECT_EQ(continue_index(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
            std::numeric_limits<std::int64_t>::max());
}

TEST(ReferenceRing, PairsByIndexIncludingNegativeOnes) {
  ReferenceRing ring;
  EXPECT_EQ(ReferenceRing::slot_number(-1), 15'999u);
  EXPECT_EQ(ReferenceRing::slot_number(-16'000), 0u);
  EXPECT_EQ(ReferenceRing::slot_number(16'001), 1u);
  {
    std::lock_guard lock(ring.mutex());
    for (std::int64_t i = -80; i < 80; ++i) ring.slot(i) = {true, i, static_cast<float>(i)};
    ring.slot(5) = {true, 5 + kRingSlots, 99.0f};  // a newer second in the same slot
  }
  Frame reference = ring.reference_for(-80);
  EXPECT_EQ(reference[0], -80.0f);
  EXPECT_EQ(reference[79], -1.0f);
  EXPECT_EQ(reference[80], 0.0f);
  EXPECT_EQ(reference[85], 0.0f);  // holds another index: silence
  EXPECT_EQ(reference[159], 79.0f);
  // One second older than what the ring holds: every slot is present but none matches.
  for (float value : ring.reference_for(-80 - kRingSlots)) EXPECT_EQ(value, 0.0f);
  // Never written: silence.
  for (float value : ring.reference_for(1000)) EXPECT_EQ(value, 0.0f);
}

}  // namespace
}  // namespace zanvel::audio
