#include "setup/options.h"

#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

using Args = std::vector<std::string>;

TEST(SetupOptionsTest, SwitchesInAnyCaseSetTheirFields) {
  struct Case {
    Args args;
    bool silent, uninstall, purge, force_missing;
    LaunchChoice launch;
  };
  const Case cases[] = {
      {{}, false, false, false, false, LaunchChoice::Unspecified},
      {{"/S"}, true, false, false, false, LaunchChoice::Unspecified},
      {{"/s"}, true, false, false, false, LaunchChoice::Unspecified},
      {{"-S"}, true, false, false, false, LaunchChoice::Unspecified},
      {{"--SILENT"}, true, false, false, false, LaunchChoice::Unspecified},
      {{"/Uninstall", "/S"}, true, true, false, false, LaunchChoice::Unspecified},
      {{"--uninstall", "--purge-data"}, false, true, true, false, LaunchChoice::Unspecified},
      {{"/purge-data"}, false, false, true, false, LaunchChoice::Unspecified},
      {{"/launch"}, false, false, false, false, LaunchChoice::Yes},
      {{"--launch", "/no-launch"}, false, false, false, false, LaunchChoice::No},
      {{"--no-launch", "/LAUNCH"}, false, false, false, false, LaunchChoice::Yes},
      {{"/S", "/S"}, true, false, false, false, LaunchChoice::Unspecified},
      {{"--qa-force-webview2-missing"}, false, false, false, true, LaunchChoice::Unspecified},
  };
  for (const Case& c : cases) {
    auto options = parse_options(c.args);
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->silent, c.silent) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->uninstall, c.uninstall) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->purge_data, c.purge) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->qa_force_webview2_missing, c.force_missing) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->launch, c.launch) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(options->qa_state) << ::testing::PrintToString(c.args);
  }
}

TEST(SetupOptionsTest, QaStatesAndPercents) {
  using P = QaState::Phase;
  const std::pair<Args, QaState> cases[] = {
      {{"--QA-State", "IDLE"}, {P::Idle}},
      {{"--qa-state", "waking"}, {P::Waking}},
      {{"--qa-state", "Finished"}, {P::Finished}},
      {{"--qa-state", "failed"}, {P::Failed}},
      {{"--qa-state", "installing:050"}, {P::Installing, 0.5f}},
      {{"--qa-state", "INSTALLING:+7"}, {P::Installing, 0.07f}},
      {{"--qa-state", "installing:150"}, {P::Installing, 1.0f}},
      {{"--qa-state", "installing:255"}, {P::Installing, 1.0f}},
      {{"--qa-state", "installing:0"}, {P::Installing, 0.0f}},
      {{"--qa-state", "idle", "--qa-state", "failed"}, {P::Failed}},
  };
  for (const auto& [args, expected] : cases) {
    auto options = parse_options(args);
    ASSERT_TRUE(options) << options.error();
    ASSERT_TRUE(options->qa_state);
    EXPECT_EQ(options->qa_state->phase, expected.phase) << ::testing::PrintToString(args);
    EXPECT_FLOAT_EQ(options->qa_state->fraction, expected.fraction) << ::testing::PrintToString(args);
  }
}

TEST(SetupOptionsTest, TheFirstBadArgumentNamesItself) {
  const std::pair<Args, std::string> cases[] = {
      {{"/silent"}, "unknown option: /silent"},
      {{"/S", "/Bogus", "/uninstall"}, "unknown option: /Bogus"},
      {{""}, "unknown option: "},
      {{"/s "}, "unknown option: /s "},
      {{"--qa-state"}, "missing value after --qa-state"},
      {{"--qa-state", "--silent"}, "unknown --qa-state value: --silent"},
      {{"--qa-state", "Sleepy"}, "unknown --qa-state value: Sleepy"},
      {{"--qa-state", "installing:"}, "invalid installing percent: "},
      {{"--qa-state", "installing:-7"}, "invalid installing percent: -7"},
      {{"--qa-state", "installing:256"}, "invalid installing percent: 256"},
      {{"--qa-state", "installing:+"}, "invalid installing percent: +"},
      {{"--qa-state", "INSTALLING:1X"}, "invalid installing percent: 1x"},
      {{"--qa-state", "installing:0x10"}, "invalid installing percent: 0x10"},
  };
  for (const auto& [args, message] : cases) {
    auto options = parse_options(args);
    ASSERT_FALSE(options) << ::testing::PrintToString(args);
    EXPECT_EQ(options.error(), message);
  }
}

TEST(SetupOptionsTest, LaunchRule) {
  const std::tuple<LaunchChoice, bool, bool> cases[] = {
      {LaunchChoice::Yes, true, true},          {LaunchChoice::Yes, false, true},
      {LaunchChoice::No, false, false},         {LaunchChoice::No, true, false},
      {LaunchChoice::Unspecified, false, true}, {LaunchChoice::Unspecified, true, false},
  };
  for (const auto& [launch, silent, wanted] : cases) {
    SetupOptions options;
    options.launch = launch;
    options.silent = silent;
    EXPECT_EQ(wants_launch(options), wanted);
  }
}

}  // namespace
}  // namespace zanvel::installer
