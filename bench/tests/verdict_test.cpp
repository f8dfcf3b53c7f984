#include "bench/verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace zanvel::bench {
namespace {

// The lines bench/run-all.sh gathers into its table.
const std::regex kGatheredLine("goal.*(met|missed)\\)?\n$", std::regex::icase);

TEST(MedianSpread, TakesTheOrderStatisticsAboutTheMiddle) {
  std::vector<double> rounds;
  for (int i = 100; i >= 1; --i) rounds.push_back(i);
  const MedianSpread spread = median_spread(rounds);
  EXPECT_EQ(spread.median, 51);
  EXPECT_EQ(spread.low, 41);
  EXPECT_EQ(spread.high, 61);
  EXPECT_EQ(spread.rounds, 100u);
}

TEST(MedianSpread, FewRoundsSpanThemAllAndNoneGiveNothing) {
  const MedianSpread three = median_spread({3, 1, 2});
  EXPECT_EQ(three.median, 2);
  EXPECT_EQ(three.low, 1);
  EXPECT_EQ(three.high, 3);
  EXPECT_EQ(median_spread({}).rounds, 0u);
}

struct RatioCase {
  double value;
  double floor;
  bool met;
};

TEST(Verdicts, RatioIsJudgedAgainstItsFloorAndAnyFloorThatIsNoneFails) {
  const RatioCase cases[] = {
      {90, 100, true}, {100, 100, true}, {110, 100, false}, {5, 0, false}, {5, -1, false}, {NAN, 100, false}, {5, NAN, false},
  };
  for (const RatioCase& ratio : cases) {
    Verdicts verdicts;
    testing::internal::CaptureStdout();
    const bool met = verdicts.ratio_at_most("figure", ratio.value, ratio.floor, 1.0, " ms");
    const std::string line = testing::internal::GetCapturedStdout();
    SCOPED_TRACE(line);
    EXPECT_EQ(met, ratio.met);
    EXPECT_EQ(verdicts.exit_code(), ratio.met ? 0 : 1);
    EXPECT_TRUE(std::regex_search(line, kGatheredLine));
    EXPECT_TRUE(line.ends_with(ratio.met ? "): met\n" : "): MISSED\n"));
  }
}

TEST(Verdicts, RatioPrintsBothFiguresBesideIt) {
  Verdicts verdicts;
  testing::internal::CaptureStdout();
  verdicts.ratio_at_most("open / floor", 150, 100, 1.5, " ms");
  const std::string line = testing::internal::GetCapturedStdout();
  EXPECT_NE(line.find("1.500x"), std::string::npos) << line;
  EXPECT_NE(line.find("150.00 ms against its floor's 100.00 ms"), std::string::npos) << line;
}

TEST(Verdicts, MedianOfRoundsIsJudgedWithItsSpreadAndNoRoundsFail) {
  Verdicts verdicts;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(verdicts.median_at_most("draw", {1.0, 3.0, 1.5, 1.9, 1.2}, 2.0));
  EXPECT_FALSE(verdicts.median_at_most("draw", {}, 2.0));
  const std::string lines = testing::internal::GetCapturedStdout();
  EXPECT_NE(lines.find("median of 5 rounds, 95 % within 1.000 to 3.000"), std::string::npos) << lines;
  EXPECT_EQ(verdicts.exit_code(), 1);
}

// Figures at a goal of 3x: those taken on a coarse clock often divide to it exactly, give or take
// the rounding of the division, and are at it; anything really above it is not.
TEST(Verdicts, AFigureAtItsGoalButForTheDivisionsRoundingMeetsIt) {
  struct AtGoal {
    double value;
    bool met;
  };
  const AtGoal cases[] = {{8.4 / 2.8, true}, {6.6 / 2.2, true}, {3.0, true}, {3.000001, false}, {3.1, false}, {NAN, false}};
  for (const AtGoal& figure : cases) {
    SCOPED_TRACE(figure.value);
    Verdicts verdicts;
    testing::internal::CaptureStdout();
    EXPECT_EQ(verdicts.at_most("run / worker", figure.value, 3.0), figure.met);
    EXPECT_EQ(verdicts.median_at_most("run / worker", {figure.value}, 3.0), figure.met);
    EXPECT_EQ(verdicts.ratio_at_most("run / worker", figure.value, 1.0, 3.0, " ms"), figure.met);
    testing::internal::GetCapturedStdout();
  }
  EXPECT_GT(8.4 / 2.8, 3.0);
}

}  // namespace
}  // namespace zanvel::bench
