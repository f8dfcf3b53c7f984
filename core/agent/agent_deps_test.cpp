#include "core/agent/agent_deps.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/agent/agent_doubles_for_tests.h"
#include "core/agent/shared_services.h"
#include "core/calendar/context.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent {
namespace {

using runtime::testing::RuntimeFixture;

class DefaultDepsTest : public RuntimeFixture {};

TEST_F(DefaultDepsTest, TheNullPortsDoNothing) {
  util::testing::ScratchDir scratch;
  auto settings = settings::SettingsStore::open(scratch.path(), {});
  ASSERT_TRUE(settings);
  auto deps = ports::default_deps(*settings, std::make_shared<testing::RecallMemory>(),
                                  std::make_shared<testing::ScriptedSessions>());
  EXPECT_TRUE(deps.services) << "prepared beside the settings file";
  EXPECT_FALSE(deps.audio->is_playing());
  auto started = runtime::testing::run_bounded(*runtime_, deps.audio->start());
  ASSERT_TRUE(started);
  EXPECT_FALSE(*started);
  auto captured = runtime::testing::run_bounded(*runtime_, deps.screen->capture(1280, 0.6f));
  ASSERT_TRUE(captured);
  EXPECT_FALSE(*captured);
  auto heard = runtime::testing::run_bounded(*runtime_, deps.transcriber->transcribe({0.1f, 0.2f}));
  ASSERT_TRUE(heard && *heard);
  EXPECT_EQ(**heard, "");
  EXPECT_FALSE(deps.extensions || deps.provider || deps.memory_model || deps.latency_log || deps.desktop ||
               deps.screen_tools);
}

TEST_F(DefaultDepsTest, TheServicesPreparedBesideTheSettingsReadAYesInTheVoiceLanguage) {
  util::testing::ScratchDir scratch;
  auto settings = settings::SettingsStore::open(scratch.path(), {});
  ASSERT_TRUE(settings);
  ASSERT_TRUE(settings::set_voice_language(**settings, "nl"));
  auto deps = ports::default_deps(*settings, nullptr, std::make_shared<testing::ScriptedSessions>());
  ASSERT_TRUE(deps.services);
  EXPECT_EQ(deps.services->calendar->language(), "nl");
}

TEST_F(DefaultDepsTest, AFolderThatCannotBePreparedGivesNoServices) {
  util::testing::ScratchDir scratch;
  const auto home = scratch.path() / "home";
  auto settings = settings::SettingsStore::open(home, {});
  ASSERT_TRUE(settings);
  std::filesystem::remove_all(home);
  std::ofstream(home) << "a file where the folder was";
  auto deps = ports::default_deps(*settings, nullptr, std::make_shared<testing::ScriptedSessions>());
  EXPECT_FALSE(deps.services);
  EXPECT_TRUE(deps.audio && deps.screen && deps.transcriber);
}

// The app hands over its one bundle: the agent's tools then share its secret store, contexts and
// issue confirmer instead of a second bundle of their own.
TEST_F(DefaultDepsTest, AGivenBundleIsUsedAsItIs) {
  util::testing::ScratchDir scratch;
  auto settings = settings::SettingsStore::open(scratch.path(), {});
  ASSERT_TRUE(settings);
  auto bundle = ports::shared_services(scratch.path());
  auto deps = ports::default_deps(*settings, nullptr, std::make_shared<testing::ScriptedSessions>(), bundle);
  EXPECT_EQ(deps.services, bundle);
  EXPECT_EQ(deps.services->secrets, bundle->secrets);
}

}  // namespace
}  // namespace zanvel::agent
