#include "core/skills/prompt_section.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zanvel::skills {
namespace {

const std::string kObsidian =
    "- Obsidian: Use run_shell to locate Obsidian vaults and read, search, or edit Markdown files "
    "directly, or open_url with obsidian:// links.";
const std::string kCodex =
    "- Codex: Use run_shell with the codex CLI (e.g. codex exec) to delegate coding tasks.";

struct SectionCase {
  std::vector<std::string> ids;
  RestrictedSkills restricted;
  std::string section;
};

void PrintTo(const SectionCase& c, std::ostream* out) {
  for (const std::string& id : c.ids) *out << id << ' ';
}

class PromptSection : public testing::TestWithParam<SectionCase> {};

TEST_P(PromptSection, BuildsTheSection) {
  const SectionCase c = GetParam();
  EXPECT_EQ(prompt_section(c.ids, c.restricted), c.section);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PromptSection,
    testing::Values(
        SectionCase{{"obsidian", "codex"}, RestrictedSkills::Include,
                    "Enabled skills:\n" + kObsidian + "\n" + kCodex},
        SectionCase{{"codex", "obsidian"}, RestrictedSkills::Include,
                    "Enabled skills:\n" + kCodex + "\n" + kObsidian},
        SectionCase{{"codex", "codex"}, RestrictedSkills::Include,
                    "Enabled skills:\n" + kCodex + "\n" + kCodex},
        SectionCase{{"Obsidian", "notion", "unknown"}, RestrictedSkills::Include, ""},
        SectionCase{{"notion", "codex"}, RestrictedSkills::Include, "Enabled skills:\n" + kCodex},
        SectionCase{{"obsidian", "codex"}, RestrictedSkills::Exclude, ""},
        SectionCase{{}, RestrictedSkills::Include, ""}));

TEST(GuideLine, NamesTheLabelAndTheGuide) {
  EXPECT_EQ(guide_line("codex", RestrictedSkills::Include), kCodex);
  EXPECT_EQ(guide_line("codex", RestrictedSkills::Exclude), std::nullopt);
  EXPECT_EQ(guide_line("linear", RestrictedSkills::Include), std::nullopt);
}

}  // namespace
}  // namespace zanvel::skills
