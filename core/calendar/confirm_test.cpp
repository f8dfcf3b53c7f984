#include "core/calendar/confirm.h"

#include "core/calendar/calendar_fixture_for_tests.h"
#include "core/connections/consent_held_back_turns_for_tests.h"
#include "core/connections/consent_turns_for_tests.h"

namespace zanvel::calendar {
namespace {

using namespace std::chrono_literals;

class CalendarConfirm : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    turns_->record({now_, "move the gym", "voice"});
  }
};

TEST_F(CalendarConfirm, TheGateGoesAheadOnTheAnswersThatSayYesInTheUsersLanguage) {
  int asked = 0;
  for (const auto* table : {&connections::testing::kConsentTurns, &connections::testing::kHeldBackConsentTurns}) {
    for (const auto& turn : *table) {
      context_->language = [language = std::string(turn.language)] { return language; };
      const std::string key = "change " + std::to_string(++asked);
      ASSERT_TRUE(confirm_gate(*context_, key, "Move it?", {}, std::nullopt)) << "asks first";
      advance(1s);
      turns_->record({now_, turn.words, "voice"});
      advance(1s);
      EXPECT_EQ(!confirm_gate(*context_, key, "Move it?", {}, std::nullopt), turn.confirms)
          << '"' << turn.words << "\" in " << turn.language;
    }
  }
}

TEST_F(CalendarConfirm, TheQuestionAsksForAPlainYesOrNoOnlyInALanguageWithoutAWordTable) {
  const std::string plain = " Please answer with a plain \"yes\" or \"no\", in English.";
  struct Case {
    const char* language;
    std::string ask;
  };
  const std::vector<Case> cases{{"en", "Move it?"},      {"", "Move it?"},
                                {"ja-JP", "Move it?"},   {"zh-Hant", "Move it?"},
                                {"sv", "Move it?" + plain}, {"pt-PT", "Move it?"}};
  for (const auto& c : cases) {
    context_->language = [language = std::string(c.language)] { return language; };
    const auto asked = confirm_gate(*context_, "change", "Move it?", {}, std::nullopt);
    ASSERT_TRUE(asked);
    EXPECT_EQ((*asked)["ask"], c.ask) << c.language;
  }
  context_->language = [] { return std::string("fi"); };
  const auto with_guest = confirm_gate(*context_, "change", "Move it?", {"a@x.com"}, std::nullopt);
  ASSERT_TRUE(with_guest);
  EXPECT_EQ((*with_guest)["ask"], "Move it? a@x.com is on it: send them an email about it?" + plain);
}

}  // namespace
}  // namespace zanvel::calendar
