// The dashboard-shot app's commands: the page getters answer the desktop app's records, every
// other command (an action, a near name, another window's command) is declined untouched.
#include "app/selftest/dashboard_shot_commands.h"

#include <future>

#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "app/dashboard/memory_page.h"
#include "app/dashboard/pages.h"
#include "core/capture/settings.h"

namespace zanvel::selftest::dashboard_shot {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

class DashboardShotCommands : public zanvel::dashboard::testing::DashboardFixture {
 protected:
  commands::Dispatcher dispatcher(shell::ManagedStates* states) const {
    return commands::Dispatcher(dashboard_table(), {.states = states, .app = nullptr, .runtime = runtime_.get()});
  }

  // The reply of a served command, waiting for a task's; none when the command was declined.
  std::optional<commands::CommandResult> ask(shell::ManagedStates* states, std::string command, Json args = Json::object()) {
    auto answer = std::make_shared<std::promise<commands::CommandResult>>();
    auto answered = answer->get_future();
    const bool taken = serve(dispatcher(states), {std::move(command), std::move(args), "dashboard"},
                             [answer](commands::CommandResult result) { answer->set_value(std::move(result)); });
    if (!taken) return std::nullopt;
    if (answered.wait_for(10s) != std::future_status::ready) return commands::CommandResult(std::unexpected("no reply"));
    return answered.get();
  }
};

TEST_F(DashboardShotCommands, GettersAnswerThePageRecords) {
  for (const char* command : {"dashboard_home", "dashboard_help_get", "dashboard_voice_get", "dashboard_memory_get",
                              "dashboard_agents_get", "dashboard_account_get", "dashboard_privacy_get",
                              "dashboard_updates_get", "dashboard_timeline_get", "dashboard_reminders_get",
                              "dashboard_appearance_get", "dashboard_connections_get"}) {
    auto reply = ask(states_.get(), command);
    ASSERT_TRUE(reply) << command << " was declined";
    ASSERT_TRUE(*reply) << command << ": " << reply->error();
    EXPECT_TRUE((*reply)->is_object()) << command;
  }
  EXPECT_EQ(**ask(states_.get(), "dashboard_home"), zanvel::dashboard::home_view(*dash_));
  EXPECT_EQ(**ask(states_.get(), "dashboard_help_get"), zanvel::dashboard::help_view(*dash_));
}

TEST_F(DashboardShotCommands, MemoryQueryIsOptional) {
  const Json empty = zanvel::dashboard::memory_view(*dash_, "");
  EXPECT_EQ(**ask(states_.get(), "dashboard_memory_get"), empty);
  EXPECT_EQ(**ask(states_.get(), "dashboard_memory_get", Json{{"query", nullptr}}), empty);
  EXPECT_EQ(**ask(states_.get(), "dashboard_memory_get", Json{{"query", "zzz"}}),
            zanvel::dashboard::memory_view(*dash_, "zzz"));
  auto malformed = ask(states_.get(), "dashboard_memory_get", Json{{"query", 3}});
  ASSERT_TRUE(malformed);
  EXPECT_FALSE(*malformed);
}

TEST_F(DashboardShotCommands, WithoutTheStateAGetterAnswersTheMissingStateError) {
  shell::ManagedStates none;
  auto reply = ask(&none, "dashboard_home");
  ASSERT_TRUE(reply);
  ASSERT_FALSE(*reply);
  EXPECT_EQ(reply->error(), commands::missing_state_error("dashboard_home", "dash"));
}

TEST_F(DashboardShotCommands, EveryOtherCommandIsDeclinedWithoutEffect) {
  const std::string core_before = zanvel::dashboard::memory_view(*dash_, "").dump();
  const std::vector<std::pair<std::string, Json>> declined = {
      {"dashboard_help_action", Json{{"action", "quit"}}},
      {"dashboard_memory_save_core", Json{{"core", "changed"}}},
      {"dashboard_voice_update", Json{{"payload", Json::object()}}},
      {"dashboard_privacy_pause_capture", Json{{"minutes", 5}}},
      {"Dashboard_Home", Json::object()},
      {"DASHBOARD_HOME", Json::object()},
      {"dashboard_home ", Json::object()},
      {"set_interactive", Json::object()},
      {"chat_list", Json::object()},
  };
  for (const auto& [command, args] : declined) EXPECT_FALSE(ask(states_.get(), command, args)) << command;
  EXPECT_EQ(zanvel::dashboard::memory_view(*dash_, "").dump(), core_before);
  EXPECT_EQ(zanvel::dashboard::privacy_view(*dash_, capture::wall_seconds())["capturePaused"], false);
  EXPECT_FALSE(serves("dashboard_help_action"));
  EXPECT_TRUE(serves("dashboard_store_get"));
  EXPECT_TRUE(serves("dashboard_store_refresh")) << "the store page fills its list from the fixture index";
}

}  // namespace
}  // namespace zanvel::selftest::dashboard_shot
