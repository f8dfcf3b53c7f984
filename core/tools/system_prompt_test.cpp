#include "core/tools/system_prompt.h"

#include <filesystem>
#include <ostream>

#include <gtest/gtest.h>

#include "core/util/read_file.h"
#include "build_paths.h"

namespace zanvel::tools::declarations {
namespace {

std::string golden(const char* name) {
  const auto path = std::filesystem::path(ZANVEL_SOURCE_DIR) / "core/tools/testdata" / name;
  auto text = util::read_whole_file(path);
  EXPECT_TRUE(text) << path;
  return text.value_or("");
}

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

SystemPromptInput chat_input() {
  return {.language = "en",
          .core_memory = "  Likes tea.\n\n",
          .recent_conversations = {"first", "second", "third"},
          .procedures = {"Deploy: run make", "Backup: rsync"},
          .now = "ignored",
          .displays = "2 displays",
          .extra_sections = {"", "Extension says hi.", "Enabled skills:\n- X: y"},
          .platform = HostPlatform::Linux,
          .text_chat = true};
}

TEST(SystemPrompt, TextChatOnLinuxMatchesGolden) {
  EXPECT_EQ(build_system_prompt(chat_input()), golden("system_prompt_chat_linux.txt"));
}

TEST(SystemPrompt, SpokenOnPcMatchesGolden) {
  const SystemPromptInput input{.language = "de",
                                .language_name = "German",
                                .voice_language = "French",
                                .now = "Monday, 2026-12-07 09:30",
                                .displays = "1 display",
                                .platform = HostPlatform::PC,
                                .text_chat = false};
  const std::string prompt = build_system_prompt(input);
  EXPECT_EQ(prompt, golden("system_prompt_spoken_pc.txt"));
  EXPECT_NE(prompt.find("create %USERPROFILE%\\projects/<name>)"), std::string::npos);
  EXPECT_NE(prompt.find("The PC has 1 display."), std::string::npos);
  EXPECT_EQ(prompt.find("call draw"), std::string::npos);
}

TEST(SystemPrompt, TextChatHasNoNowLineAndThreeEmptyLinesBeforeTheTimeLine) {
  const std::string prompt = build_system_prompt(chat_input());
  EXPECT_EQ(prompt.find("Now:"), std::string::npos);
  EXPECT_NE(prompt.find("saving things.\n\n\n\nThe current time comes with each user message."),
            std::string::npos);
}

TEST(SystemPrompt, EmptyMemoryListsSayNothingYet) {
  SystemPromptInput input{.language = "en", .core_memory = " \n\t\u3000", .text_chat = true};
  const std::string prompt = build_system_prompt(input);
  EXPECT_NE(prompt.find("standing preferences):\n(nothing yet; you are just getting to know them)\n"),
            std::string::npos);
  EXPECT_NE(prompt.find("Recent conversations:\n(none yet)\n"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("Saved procedures:\n(none yet)"));
}

TEST(SystemPrompt, ExtraSectionsAreJoinedByEmptyLinesAndEmptyOnesSkipped) {
  SystemPromptInput input = chat_input();
  input.extra_sections = {"", "", ""};
  EXPECT_TRUE(build_system_prompt(input).ends_with("- Backup: rsync"));
  input.extra_sections = {"A", "", "B"};
  EXPECT_TRUE(build_system_prompt(input).ends_with("- Backup: rsync\n\nA\n\nB"));
}

TEST(SystemPrompt, UserTextIsNeverTakenForAPlaceholder) {
  SystemPromptInput input = chat_input();
  input.core_memory = "{platform word} {procedures}";
  input.extra_sections = {"{mode section"};
  const std::string prompt = build_system_prompt(input);
  EXPECT_NE(prompt.find("\n{platform word} {procedures}\n"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("\n\n{mode section"));
}

struct LanguageCase {
  std::string language;
  std::optional<std::string> language_name;
  std::optional<std::string> voice_language;
  ReplyMode mode;
  std::string sentence;
};

void PrintTo(const LanguageCase& c, std::ostream* out) {
  *out << (c.mode == ReplyMode::Spoken ? "spoken" : "text chat") << ", " << c.language << " / "
       << c.language_name.value_or("-") << " / " << c.voice_language.value_or("-");
}

class LanguageRule : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageRule, PicksTheFirstRowThatFits) {
  const LanguageCase c = GetParam();
  const SystemPromptInput input{
      .language = c.language, .language_name = c.language_name, .voice_language = c.voice_language};
  EXPECT_EQ(language_rule(input, c.mode), c.sentence);
}

constexpr auto kChat = ReplyMode::TextChat;
constexpr auto kVoice = ReplyMode::Spoken;
const std::string kWrites = "Reply in the language the user writes in.";
const std::string kSpeaks = "Speak the language the user speaks to you.";

INSTANTIATE_TEST_SUITE_P(
    Table, LanguageRule,
    testing::Values(
        LanguageCase{"en", "German", "French", kChat, kWrites},
        LanguageCase{"EN", std::nullopt, "French", kVoice, "Speak French."},
        LanguageCase{"En", "German", std::nullopt, kVoice, kSpeaks},
        LanguageCase{"de", "German", std::nullopt, kChat, "Reply in German."},
        LanguageCase{"eng", "German", std::nullopt, kChat, "Reply in German."},
        LanguageCase{"de", std::nullopt, "French", kChat, kWrites},
        LanguageCase{"de", std::nullopt, "French", kVoice, "Speak French."},
        LanguageCase{"de", "FRENCH", "French", kVoice, "Speak French."},
        LanguageCase{"de", "Frenchy", "French", kVoice, "Speak French. Reply in Frenchy."},
        LanguageCase{"de", "German", "French", kVoice, "Speak French. Reply in German."},
        LanguageCase{"de", "German", std::nullopt, kVoice, "Reply in German."},
        LanguageCase{"de", std::nullopt, std::nullopt, kVoice, kSpeaks}));

TEST(DrawProgramPrompt, FillsTheScreenSizeEverywhere) {
  const std::string prompt = draw_program_prompt(1000, 562);
  EXPECT_EQ(count(prompt, "{width}") + count(prompt, "{height}"), 0u);
  EXPECT_NE(prompt.find("The screen fills its top 1000 x 562; below it is black padding."),
            std::string::npos);
  EXPECT_NE(prompt.find("they run from 0 to 1000 across and 0 to 562 down the screen."),
            std::string::npos);
  EXPECT_NE(prompt.find("(x + w at most 1000, y + h at most 562)"), std::string::npos);
  EXPECT_NE(prompt.find("ink([[x, y], [x, y]], {arrow: true}) is a free arrow."), std::string::npos);
  EXPECT_TRUE(prompt.starts_with("You write one short JavaScript program that draws on the "
                                 "user's screen while a voice explains. Reply with the program "
                                 "only.\nThe screenshot is a square, 1000 x 1000."));
  EXPECT_TRUE(prompt.ends_with("no loops over the screen, no comments."));
  EXPECT_EQ(count(prompt, "\n"), 27u);
}

}  // namespace
}  // namespace zanvel::tools::declarations
