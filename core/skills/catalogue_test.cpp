#include "core/skills/catalogue.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace zanvel::skills {
namespace {

TEST(SkillCatalogue, TwentyFiveUniqueRowsEveryOneRestricted) {
  const auto entries = catalogue_entries();
  ASSERT_EQ(entries.size(), 25u);
  std::set<std::string_view> ids;
  for (const auto& entry : entries) {
    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
    EXPECT_TRUE(entry.restricted) << entry.id;
    EXPECT_GE(entry.id.size(), 4u);
    EXPECT_LE(entry.id.size(), 22u);
  }
  EXPECT_EQ(entries.front().id, "google-workspace");
  EXPECT_EQ(entries.back().id, "polymarket");
}

TEST(SkillCatalogue, SplitsSkillsFromConnections) {
  EXPECT_EQ(connections::catalogue(),
            (std::set<std::string>{"airtable", "apple-notes", "apple-reminders", "claude-design",
                                   "excalidraw", "findmy", "google-workspace", "imessage",
                                   "linear", "notion", "ocr-and-documents", "polymarket",
                                   "powerpoint", "youtube-content"}));
  std::vector<std::string_view> skills;
  for (const auto& entry : catalogue_entries()) {
    if (entry.guide) skills.push_back(entry.id);
  }
  EXPECT_EQ(skills, (std::vector<std::string_view>{
                        "obsidian", "claude-code", "codex", "github-pr-workflow",
                        "github-code-review", "github-issues", "github-repo-management",
                        "github-auth", "blender", "maps", "spotify"}));
}

TEST(SkillCatalogue, LooksIdsUpExactly) {
  EXPECT_TRUE(is_skill_id("obsidian"));
  EXPECT_FALSE(is_skill_id("Obsidian"));
  EXPECT_FALSE(is_skill_id("notion"));
  EXPECT_FALSE(is_skill_id(""));
  ASSERT_NE(find_entry("notion"), nullptr);
  EXPECT_EQ(find_entry("notion")->label, "Notion");
  EXPECT_EQ(find_entry("nope"), nullptr);
}

// Guides name only roads that exist on this desktop.
TEST(SkillCatalogue, GuidesUseNoFacilityMissingHere) {
  for (const auto& entry : catalogue_entries()) {
    if (!entry.guide) continue;
    EXPECT_EQ(entry.guide->find("osascript"), std::string_view::npos) << entry.id;
    EXPECT_EQ(entry.guide->find("maps://"), std::string_view::npos) << entry.id;
    EXPECT_EQ(entry.guide->find("Apple"), std::string_view::npos) << entry.id;
  }
  EXPECT_EQ(find_entry("spotify")->program, "playerctl");
  EXPECT_NE(find_entry("github-auth")->guide->find("ssh -T git@github.com to check"),
            std::string_view::npos);
}

}  // namespace
}  // namespace zanvel::skills
