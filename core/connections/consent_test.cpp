#include "core/connections/consent.h"

#include <gtest/gtest.h>

#include "core/connections/consent_words.h"

namespace zanvel::connections {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::system_clock;

const Clock::time_point kAsked = Clock::time_point{} + std::chrono::hours(24 * 365 * 50);

struct ConsentCase {
  const char* name;
  std::optional<ConsentAsk> pending;
  agent::UserTurn turn;
  Clock::duration since_ask;
  bool confirms;
};

ConsentAsk ask_in(std::string conversation) {
  return {.key = "comment acme/app#42 Thanks!", .asked_at = kAsked, .conversation = std::move(conversation)};
}

agent::UserTurn turn(Clock::duration after_ask, std::string words, std::string conversation = "voice") {
  return {.when = kAsked + after_ask, .words = std::move(words), .conversation = std::move(conversation)};
}

TEST(ConsentCheck, ConfirmsOnlyALaterYesOfTheAskingConversationWithinTheLifetime) {
  const std::vector<ConsentCase> cases{
      {"yes", ask_in("voice"), turn(seconds(3), "Yes, post it."), seconds(5), true},
      {"no", ask_in("voice"), turn(seconds(3), "No."), seconds(5), false},
      {"yes then no wait", ask_in("voice"), turn(seconds(3), "yes, no wait"), seconds(5), false},
      {"don't with a typographic apostrophe", ask_in("voice"), turn(seconds(3), "Yes\u2026 don\u2019t"), seconds(5),
       false},
      {"silence", ask_in("voice"), turn(seconds(3), ""), seconds(5), false},
      {"other words", ask_in("voice"), turn(seconds(3), "what is the weather"), seconds(5), false},
      {"no turn since the ask", ask_in("voice"), turn(-seconds(3), "yes"), seconds(5), false},
      {"turn at asked_at", ask_in("voice"), turn(seconds(0), "yes"), seconds(5), false},
      {"at the lifetime", ask_in("voice"), turn(seconds(100), "yes"), seconds(120), true},
      {"121 s after the ask", ask_in("voice"), turn(seconds(100), "yes"), seconds(121), false},
      {"other conversation", ask_in("chat-1"), turn(seconds(3), "yes", "voice"), seconds(5), false},
      {"same chat", ask_in("chat-1"), turn(seconds(3), "sure, go ahead", "chat-1"), seconds(5), true},
      {"nothing pending", std::nullopt, turn(seconds(3), "yes"), seconds(5), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(consent_confirms(c.pending, "comment acme/app#42 Thanks!", c.turn, kAsked + c.since_ask, "en"),
              c.confirms)
        << c.name;
  }
  EXPECT_FALSE(consent_confirms(ask_in("voice"), "comment acme/app#43 Thanks!", turn(seconds(3), "yes"),
                                kAsked + seconds(5), "en"))
      << "another key";
}

struct WordsCase {
  const char* words;
  const char* language;
  ConsentAnswer answer;
};

void expect_answers(const std::vector<WordsCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(read_consent(c.words, c.language), c.answer) << c.words << " in " << c.language;
  }
}

TEST(ConsentCheck, ReadsYesAndNoPerLanguageAndEnglishInEveryLanguage) {
  expect_answers({
      {"YES", "en-US", ConsentAnswer::Yes},       {"yesterday", "en", ConsentAnswer::Unclear},
      {"okay do it", "", ConsentAnswer::Yes},     {"cancel that", "en", ConsentAnswer::No},
      {"stop", "en", ConsentAnswer::No},          {"Ja, bitte", "de", ConsentAnswer::Yes},
      {"Ja, nein warte", "de", ConsentAnswer::No}, {"Oui", "fr-CA", ConsentAnswer::Yes},
      {"non", "fr", ConsentAnswer::No},           {"sí", "es", ConsentAnswer::Yes},
      {"Yes\u2014post it", "en", ConsentAnswer::Yes}, {"\u00bfs\u00ed?", "es", ConsentAnswer::Unclear},
      {"yes", "ja", ConsentAnswer::Yes},          {"はい", "ja", ConsentAnswer::Yes},
      {"oui", "en", ConsentAnswer::Unclear},      {"Hmm, no.", "en", ConsentAnswer::No},
      {"No problem", "en", ConsentAnswer::Yes},   {"Sure, why not", "en", ConsentAnswer::Yes},
      {"Wait, yes", "en", ConsentAnswer::No},     {"yes, not yet", "en", ConsentAnswer::No},
      {"Yes, don't email them", "de", ConsentAnswer::Yes},
  });
}

TEST(ConsentCheck, ReadsOnlyAYesAtTheStartThatIsNoQuestionAndNotTakenBack) {
  expect_answers({
      {"I'm not sure", "en", ConsentAnswer::Unclear},
      {"That's not ok", "en", ConsentAnswer::Unclear},
      {"Are you sure?", "en", ConsentAnswer::Unclear},
      {"Sure?!", "en", ConsentAnswer::Unclear},
      {"\u201cSure?\u201d", "en", ConsentAnswer::Unclear},
      {"\u0646\u0639\u0645\u061f", "ar", ConsentAnswer::Unclear},
      {"\u597d\u7684\uff1f", "zh", ConsentAnswer::Unclear},
      {"Yes. Actually no.", "en", ConsentAnswer::No},
      {"yes please don't", "en", ConsentAnswer::No},
      {"Of course not", "en", ConsentAnswer::No},
      {"Claro que no", "es", ConsentAnswer::No},
      {"Pas de probl\u00e8me", "fr", ConsentAnswer::Yes},
      {"Yes, but not to Sam", "en", ConsentAnswer::Yes},
  });
}

TEST(ConsentCheck, FoldsTheCaseOfEveryLetterAndTheFullWidthForms) {
  expect_answers({
      {"S\u00cd", "es", ConsentAnswer::Yes},
      {"\u0414\u0410", "ru", ConsentAnswer::Yes},
      {"\uff39\uff25\uff33", "en", ConsentAnswer::Yes},
      {"Ja, WEISS NICHT", "de", ConsentAnswer::No},
      {"\u0130PTAL", "tr", ConsentAnswer::No},
      {"HAYIR", "tr", ConsentAnswer::No},
      {"\u062d\u0633\u0646\u0627\u064b", "ar", ConsentAnswer::Yes},
  });
}

// Every entry of every table read on its own: a yes agrees, a refusal refuses, and a take-back after
// the language's first yes takes it back.
TEST(ConsentCheck, EveryEntryOfTheWordTablesReadsAsItsListSays) {
  for (const auto& table : consent_word_tables()) {
    const std::string first_yes(table.yes.front());
    for (const auto yes : table.yes) {
      EXPECT_EQ(read_consent(yes, table.language), ConsentAnswer::Yes) << yes << " in " << table.language;
    }
    for (const auto no : table.no) {
      EXPECT_EQ(read_consent(no, table.language), ConsentAnswer::No) << no << " in " << table.language;
    }
    for (const auto take_back : table.take_back) {
      const std::string turn = first_yes + ", " + std::string(take_back);
      EXPECT_EQ(read_consent(turn, table.language), ConsentAnswer::No) << turn << " in " << table.language;
    }
  }
}

TEST(ConsentCheck, DecideAsksInTheLatestTurnsConversationThenConfirmsOnceAfterYes) {
  agent::CalendarTimeCell cell;
  cell.record(turn(-seconds(1), "comment on it", "chat-7"));
  std::optional<ConsentAsk> pending;

  EXPECT_FALSE(consent_decide(pending, "k", cell, kAsked, "en"));
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->key, "k");
  EXPECT_EQ(pending->asked_at, kAsked);
  EXPECT_EQ(pending->conversation, "chat-7");

  EXPECT_FALSE(consent_decide(pending, "k", cell, kAsked + seconds(2), "en")) << "no turn since the ask";
  EXPECT_EQ(pending->asked_at, kAsked + seconds(2)) << "a repeated question moves asked_at";

  cell.record(turn(seconds(4), "yes", "chat-7"));
  EXPECT_TRUE(consent_decide(pending, "k", cell, kAsked + seconds(5), "en"));
  EXPECT_FALSE(pending);
  EXPECT_FALSE(consent_decide(pending, "k", cell, kAsked + seconds(6), "en")) << "a third call asks again";
}

TEST(ConsentCheck, TheCellsTimeSetterKeepsTheTurnsWords) {
  agent::CalendarTimeCell cell;
  EXPECT_EQ(cell.latest().when, Clock::time_point{});
  cell.record(turn(seconds(1), "yes", "chat-2"));
  cell.set(kAsked + seconds(9));
  const auto latest = cell.latest();
  EXPECT_EQ(latest.when, kAsked + seconds(9));
  EXPECT_EQ(cell.get(), kAsked + seconds(9));
  EXPECT_EQ(latest.words, "yes");
  EXPECT_EQ(latest.conversation, "chat-2");
}

}  // namespace
}  // namespace zanvel::connections
