#include "core/onboarding/progress.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::onboarding {
namespace {

using util::testing::ScratchDir;

TEST(OnboardingProgressFile, ReadsByTheFileRules) {
  struct Case {
    const char* text;
    bool reads;
    bool seeded;
    std::optional<std::uint64_t> completed;
  };
  const std::vector<Case> cases = {
      {R"({"completedAt": 5})", true, false, 5},
      {R"({"memorySeeded": true, "x": [1, 2]})", true, true, std::nullopt},
      {R"( {"completedAt": null, "memorySeeded": false} )", true, false, std::nullopt},
      {R"({"completedAt": 18446744073709551615})", true, false, 18446744073709551615ull},
      {R"([true, 7])", true, true, 7},
      {R"({"completedAt": -1})", false, false, std::nullopt},
      {R"({"completedAt": 1.5})", false, false, std::nullopt},
      {R"({"completedAt": "5"})", false, false, std::nullopt},
      {R"({"memorySeeded": 1})", false, false, std::nullopt},
      {R"({"memorySeeded": true, "memorySeeded": false})", false, false, std::nullopt},
      {R"({"completedAt": 5} x)", false, false, std::nullopt},
      {"", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = read_progress(c.text);
    ASSERT_EQ(read.has_value(), c.reads) << c.text;
    if (!read) continue;
    EXPECT_EQ(read->memorySeeded, c.seeded) << c.text;
    EXPECT_EQ(read->completedAt, c.completed) << c.text;
  }
}

TEST(OnboardingProgressFile, WritesFourLinesAndReadsThemBack) {
  ScratchDir home;
  OnboardingProgress progress;
  progress.path = home / "new-home" / "onboarding.json";
  progress.completedAt = 5;
  ASSERT_TRUE(progress.save().has_value());
  EXPECT_EQ(util::testing::file_text(progress.path), "{\n  \"memorySeeded\": false,\n  \"completedAt\": 5\n}");
  EXPECT_FALSE(std::filesystem::exists(home / "new-home" / "onboarding.json.tmp"));
  const auto loaded = OnboardingProgress::load(progress.path);
  EXPECT_EQ(loaded.completedAt, 5u);
  EXPECT_FALSE(loaded.memorySeeded);
  EXPECT_EQ(write_progress(OnboardingProgress{}), "{\n  \"memorySeeded\": false,\n  \"completedAt\": null\n}");
}

TEST(OnboardingProgressFile, MissingGivesDefaultsAndABadFileIsKeptAside) {
  ScratchDir home;
  const auto missing = OnboardingProgress::load(home / "onboarding.json");
  EXPECT_FALSE(missing.completedAt.has_value());
  EXPECT_FALSE(missing.memorySeeded);

  const auto path = home.write("onboarding.json", R"({"completedAt": "soon"})");
  auto bad = OnboardingProgress::load(path);
  EXPECT_FALSE(bad.completedAt.has_value());
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(home.path())) kept.push_back(entry.path().filename());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with("onboarding.json.bad-")) << kept[0];
  EXPECT_EQ(util::testing::file_text(home / kept[0]), R"({"completedAt": "soon"})");
  bad.mark_completed();
  ASSERT_TRUE(bad.save().has_value());
  EXPECT_EQ(util::testing::file_text(home / kept[0]), R"({"completedAt": "soon"})");
}

TEST(OnboardingProgressFile, CompletionTimeIsWholeSecondsAtLeastOne) {
  using namespace std::chrono;
  EXPECT_EQ(completion_time(system_clock::time_point{}), 1u);
  EXPECT_EQ(completion_time(system_clock::time_point{milliseconds(999)}), 1u);
  EXPECT_EQ(completion_time(system_clock::time_point{} - seconds(30)), 1u);
  EXPECT_EQ(completion_time(system_clock::time_point{milliseconds(1'700'000'000'900)}), 1'700'000'000u);
}

TEST(OnboardingProgressFile, SaveFailureNamesThePath) {
  ScratchDir home;
  home.write("blocker", "a file where the folder should be");
  OnboardingProgress progress;
  progress.path = home / "blocker" / "onboarding.json";
  auto saved = progress.save();
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().path, home / "blocker");
}

}  // namespace
}  // namespace zanvel::onboarding
