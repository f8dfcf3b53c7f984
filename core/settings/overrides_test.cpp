#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/log/log.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::settings {
namespace {

using util::testing::ScopedEnv;
using util::testing::ScratchDir;
using util::testing::expect_in_fresh_process;
using util::testing::same_text;

// Parsing logs; a log that is not set up yet would find its home folder through these.
class OverridesTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  ScopedEnv zanvel_home{"ZANVEL_HOME", (dir / "home").string()};
  ScopedEnv user_home{"HOME", (dir / "user").string()};
  ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").string()};
};

TEST_F(OverridesTest, PairsAreDashKeyThenValue) {
  struct Case {
    std::vector<std::string> args;
    OverrideMap expected;
  };
  const Case cases[] = {
      {{"-wakePhrase", "Hi there", "--selftest", "-voice", "Puck"},
       {{"wakePhrase", "Hi there"}, {"voice", "Puck"}}},
      {{"-a", "-b"}, {{"a", "-b"}}},
      {{"-a", "1", "-a", "2"}, {{"a", "2"}}},
      {{"-a"}, {}},
      {{"-", "x", "", "plain"}, {}},
      {{"--selftest", "-k", "v"}, {{"k", "v"}}},
      {{"--flag", "-k", ""}, {{"k", ""}}},
      {{"word", "-k", "v", "-"}, {{"k", "v"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_setting_overrides(c.args, OverrideScope::Selftest), c.expected)
        << ::testing::PrintToString(c.args);
  }
}

TEST_F(OverridesTest, SecuritySettingsAreRefusedOutsideSelftests) {
  const std::vector<std::string> args = {
      "-attestationJWKS", "{}",  "-gatewayURL",          "http://127.0.0.1:1", "-contextURL",
      "http://127.0.0.1:2", "-updateURL", "http://127.0.0.1:3", "-pluginIndexURL",
      "http://127.0.0.1:4", "-contextTestIdentity", "tester", "-voice", "Puck",
      "-pluginIndexKey", std::string(64, 'a')};
  EXPECT_EQ(parse_setting_overrides(args, OverrideScope::Desktop),
            (OverrideMap{{"voice", "Puck"}}));
  EXPECT_EQ(parse_setting_overrides(args, OverrideScope::Selftest).size(), 8u);
}

TEST_F(OverridesTest, EachOverrideIsLoggedByKeyNeverByValue) {
  expect_in_fresh_process([] {
    ScratchDir log_home;
    log::init(log_home.path());
    parse_setting_overrides({"-gatewayURL", "http://secret.example", "-firebaseAPIKey", "k3y"},
                            OverrideScope::Desktop);
    std::ifstream in(log_home / "zanvel.log");
    std::string texts;
    for (std::string line; std::getline(in, line);) texts += line.substr(13) + "\n";
    return same_text(texts,
                     "settings: refused command-line override of gatewayURL\n"
                     "settings: command-line override firebaseAPIKey\n",
                     "log");
  });
}

}  // namespace
}  // namespace zanvel::settings
