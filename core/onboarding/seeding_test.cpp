#include "core/onboarding/seeding.h"

#include <gtest/gtest.h>

#include "core/memory/repo.h"
#include "core/onboarding/languages.h"
#include "core/util/test_scratch.h"

namespace zanvel::onboarding {
namespace {

using util::testing::ScratchDir;

class SeedingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = settings::SettingsStore::open(home_.path(), {});
    ASSERT_TRUE(opened.has_value());
    settings_ = *opened;
    memory_ = memory::repo::open_memory_store(home_.path());
  }
  std::string core() { return memory::store::read_core(*memory_); }

  ScratchDir home_;
  std::shared_ptr<settings::SettingsStore> settings_;
  std::shared_ptr<memory::MemoryStore> memory_;
};

TEST_F(SeedingTest, ReplacesEveryLanguageLineWithOneFirstKeepingWhatTheUserWroteOnThem) {
  ASSERT_TRUE(settings_->set("voiceLanguage", "es").has_value());
  memory::store::save_core(*memory_, "- Language: old one\r\n- Likes tea\r\n- Language:\r\n- Language: another\r\n");
  seed_core_memory(*settings_, *memory_);
  const std::string seeded = "- " + language_line("Spanish") + " old one another\n- Likes tea";
  EXPECT_EQ(core(), seeded);
  seed_core_memory(*settings_, *memory_);
  EXPECT_EQ(core(), seeded);
}

TEST_F(SeedingTest, ALanguageChangeSwapsOnlyTheSeededSentence) {
  memory::store::save_core(*memory_, "- " + language_line("English") + " Use British spelling.\n- Likes tea");
  ASSERT_TRUE(settings_->set("voiceLanguage", "pt-BR").has_value());
  seed_core_memory(*settings_, *memory_);
  EXPECT_EQ(core(), "- " + language_line("Portuguese (Brazil)") + " Use British spelling.\n- Likes tea");
}

TEST(LanguageLineRemark, IsTheUsersTextBesideTheSeededSentence) {
  struct Case {
    std::string line;
    std::string remark;
  };
  for (const Case& c : std::vector<Case>{
           {"- " + language_line("English"), ""},
           {"- " + language_line("Chinese (Simplified)") + "  I read Japanese too. ", "I read Japanese too."},
           {"- " + language_line("English") + "and French", "and French"},
           {"- Language: the user speaks English. Always reply in German and never switch languages unless they ask.",
            "the user speaks English. Always reply in German and never switch languages unless they ask."},
           {"- Language: the user speaks English", "the user speaks English"},
           {"- Language:   mostly Welsh ", "mostly Welsh"},
           {"- Language:", ""},
       }) {
    EXPECT_EQ(language_line_remark(c.line), c.remark) << c.line;
  }
}

TEST_F(SeedingTest, KeepsLinesThatOnlyLookLikeLanguageLines) {
  memory::store::save_core(*memory_, "  - Language: indented\n- language: lower\n- Lang");
  seed_core_memory(*settings_, *memory_);
  EXPECT_EQ(core(), "- " + language_line("English") + "\n  - Language: indented\n- language: lower\n- Lang");
}

TEST_F(SeedingTest, AutoFallsBackToTheAppLanguageAndUnknownWritesNothing) {
  ASSERT_TRUE(settings_->set("voiceLanguage", "AUTO").has_value());
  ASSERT_TRUE(settings_->set("appLanguage", "pt-BR").has_value());
  seed_core_memory(*settings_, *memory_);
  EXPECT_EQ(core(), "- " + language_line("Portuguese (Brazil)"));

  ASSERT_TRUE(settings_->set("voiceLanguage", "xx-unknown").has_value());
  memory::store::save_core(*memory_, "- Language: kept\n- other");
  seed_core_memory(*settings_, *memory_);
  EXPECT_EQ(core(), "- Language: kept\n- other");
}

TEST_F(SeedingTest, AFullCoreKeepsTheLanguageLineAndPushesTheRestToNotes) {
  std::string full;
  for (int i = 0; i < 40; ++i) full += "- fact number " + std::to_string(i) + " " + std::string(30, 'x') + "\n";
  memory::store::save_core(*memory_, full);
  const auto notes_before = memory::store::list_items(*memory_).size();
  seed_core_memory(*settings_, *memory_);
  const std::string seeded = core();
  EXPECT_TRUE(seeded.starts_with("- " + language_line("English") + "\n- fact number 0 ")) << seeded;
  EXPECT_LE(seeded.size(), memory::kCoreChars);
  const auto notes = memory::store::list_items(*memory_);
  EXPECT_GT(notes.size(), notes_before);
  const std::string kept_lines = core_without_language_lines(seeded);
  std::size_t pushed = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string fact = "fact number " + std::to_string(i) + " ";
    if (kept_lines.find(fact) == std::string::npos) ++pushed;
  }
  EXPECT_EQ(notes.size() - notes_before, pushed);
}

TEST_F(SeedingTest, InterviewAnswersKeepTheirNumbers) {
  save_interview_answers({{"Q1", "   "}, {"Q2", " second "}}, *memory_);
  const auto notes = memory::store::list_items(*memory_);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "Onboarding interview 2");
}

TEST(OnboardingLanguages, DisplayNames) {
  struct Case {
    const char* code;
    std::optional<std::string> name;
  };
  for (const Case& c : std::vector<Case>{{"NO", "Norwegian"},
                                         {" nb ", "Norwegian"},
                                         {"nn", "Norwegian"},
                                         {"pt-BR", "Portuguese (Brazil)"},
                                         {"pt-PT", "Portuguese"},
                                         {"pt", "Portuguese"},
                                         {"zh", "Chinese (Simplified)"},
                                         {"zh-Hans", "Chinese (Simplified)"},
                                         {"zh-hant", "Chinese (Traditional)"},
                                         {"fil", "fil"},
                                         {"CEB", "ceb"},
                                         {"auto", std::nullopt},
                                         {"", std::nullopt},
                                         {"xx", std::nullopt}}) {
    EXPECT_EQ(language_display_name(c.code), c.name) << c.code;
  }
  EXPECT_EQ(language_codes().size(), 99u);
  EXPECT_EQ(live_language_for(" es "), "es-US");
  EXPECT_FALSE(live_language_for("Auto").has_value());
  EXPECT_FALSE(catalog_has_unspeakable_language(language_codes()));
  EXPECT_TRUE(catalog_has_unspeakable_language({"en", "xx"}));
}

}  // namespace
}  // namespace zanvel::onboarding
