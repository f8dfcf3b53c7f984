#include "core/agent/shared_services.h"

#include <gtest/gtest.h>

#include "core/calendar/context.h"
#include "core/connections/services.h"
#include "core/github/context.h"
#include "core/settings/settings_store.h"
#include "core/skills/mcp_server_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent {
namespace {

TEST(SharedServices, BuiltFromTheHomeFolderWithTheTimeCellAtTheEpoch) {
  util::testing::ScratchDir home;
  const auto services = ports::shared_services(home.path());
  ASSERT_TRUE(services->secrets);
  ASSERT_TRUE(services->calendar_time);
  EXPECT_EQ(services->calendar_time->get(), std::chrono::system_clock::time_point{});
  EXPECT_EQ(services->connections_catalogue->path(), home.path() / "connections.json");
  ASSERT_TRUE(services->connections);
  ASSERT_TRUE(services->calendar);
  EXPECT_EQ(services->connections->calendar, services->calendar);
  EXPECT_EQ(services->calendar->secrets, services->secrets);
  EXPECT_EQ(services->calendar->last_user_turn, services->calendar_time) << "the consent gate reads the same turns";
  ASSERT_TRUE(services->connections->github);
  EXPECT_FALSE(services->connections->bridge);
  EXPECT_FALSE(services->connections->subagents);

  const auto spoke = std::chrono::system_clock::now();
  services->calendar_time->set(spoke);
  EXPECT_EQ(services->calendar_time->get(), spoke);
}

TEST(SharedServices, ABundleOverTheProcesssStoreSharesItWithItsGitHubContext) {
  util::testing::ScratchDir home;
  const auto first = ports::shared_services(home.path());
  const auto second = ports::shared_services(home.path(), {.secrets = first->secrets});
  EXPECT_EQ(second->secrets, first->secrets);
  EXPECT_NE(second->connections->github, first->connections->github) << "caches stay per bundle";
}

TEST(SharedServices, TheGatesReadAYesInTheLanguageTheUserSpeaksToTheAgent) {
  util::testing::ScratchDir home;
  auto settings = settings::SettingsStore::open(home.path(), {});
  ASSERT_TRUE(settings);
  const auto services = ports::shared_services(home.path(), {.settings = *settings});
  const auto github = std::dynamic_pointer_cast<github::GitHubContext>(services->connections->github);
  ASSERT_TRUE(github);
  struct Case {
    const char* app_language;
    const char* voice_language;
    const char* read_in;
  };
  for (const auto& c : std::vector<Case>{{"en", "de", "de"}, {"fr", "auto", "fr"}, {"it", "pt-BR", "pt-BR"}}) {
    ASSERT_TRUE((*settings)->set("appLanguage", nlohmann::json(c.app_language)));
    ASSERT_TRUE(settings::set_voice_language(**settings, c.voice_language));
    EXPECT_EQ(services->calendar->language(), c.read_in) << c.voice_language;
    EXPECT_EQ(github->language(), c.read_in) << c.voice_language;
  }
  EXPECT_EQ(ports::shared_services(home.path())->calendar->language(), "en") << "without settings";
}

}  // namespace
}  // namespace zanvel::agent
