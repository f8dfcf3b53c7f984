#include "core/calendar/confirm.h"

#include "core/calendar/calendar_fixture_for_tests.h"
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
  for (const auto& turn : connections::testing::kConsentTurns) {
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

}  // namespace
}  // namespace zanvel::calendar
