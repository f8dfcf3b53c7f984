#include "app/selftest/page_texts.h"

#include <gtest/gtest.h>

namespace zanvel::selftest {
namespace {

TEST(FoldSpace, EveryRunOfWhiteSpaceIsOneSpaceAndNoneAtTheEnds) {
  EXPECT_EQ(fold_space("  Book a\n reminder\t\tfor 09:04 \n"), "Book a reminder for 09:04");
  EXPECT_EQ(fold_space(" \n\t "), "");
  EXPECT_EQ(fold_space("one"), "one");
}

TEST(FirstMissing, NamesTheFirstSeededTextThatNoShownTextHolds) {
  struct Case {
    const char* name;
    std::vector<std::string> seeded, shown;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"each seeded text inside a shown one", {"Web Notes", "Pomodoro"}, {"Store\nWeb Notes  Install", "Pomodoro"},
       std::nullopt},
      {"lines broken differently on the page", {"arrives at 09:38. The 09:04"}, {"arrives at\n09:38.  The 09:04"},
       std::nullopt},
      {"a page that shows nothing", {"Slack"}, {}, "Slack"},
      {"only the empty state", {"Launch checklist"}, {"Nothing captured yet"}, "Launch checklist"},
      {"the first missing of several", {"filesystem", "github", "postgres"}, {"filesystem postgres"}, "github"},
      {"a blank bubble carries nothing", {"Which train?"}, {" "}, "Which train?"},
      {"a seeded text of white space is never shown", {" "}, {"anything"}, " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_missing(c.seeded, c.shown), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zanvel::selftest
