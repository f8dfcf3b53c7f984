#include "core/proactive/brief_time.h"

#include <gtest/gtest.h>

namespace zanvel::proactive {
namespace {

TEST(BriefTimeTest, TheMorningBriefTakesOnlyTimesBeforeNoon) {
  struct Case {
    bool morning;
    std::string_view text;
    std::optional<std::string_view> refusal;
  };
  for (const Case& c : {Case{true, "00:00", std::nullopt}, Case{true, "11:59", std::nullopt},
                        Case{true, "12:00", kMorningTimes}, Case{true, "17:00", kMorningTimes},
                        Case{true, "7:30", kMorningTimes}, Case{true, "+7:05", kMorningTimes},
                        Case{false, "17:00", std::nullopt}, Case{false, "07:00", std::nullopt},
                        Case{false, "24:00", kBriefTimes}, Case{false, "07-30", kBriefTimes}, Case{false, "", kBriefTimes}}) {
    EXPECT_EQ(brief_time_refusal(c.morning, c.text), c.refusal) << c.text;
  }
}

}  // namespace
}  // namespace zanvel::proactive
