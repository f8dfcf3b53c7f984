#include "app/startup/startup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/chat_commands/commands.h"
#include "app/dashboard/dashboard_state.h"
#include "app/island/drop_listeners.h"
#include "app/onboarding/bridge.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/startup/links.h"
#include "app/startup/steps.h"
#include "app/tray/tray.h"
#include "app/voice_bridge/voice_bridge.h"
#include "app/writer_bridge/bridge.h"
#include "build_paths.h"
#include "core/account/account_service.h"
#include "core/agent_bridge/bridge.h"
#include "core/chat/tools.h"
#include "core/plugins/installed_list.h"
#include "core/plugins/library_path.h"
#include "core/plugins/plugin_manager.h"
#include "core/provider/provider_store.h"
#include "core/runtime/testing.h"
#include "core/subagents/registry.h"
#include "core/util/test_scratch.h"

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;

std::string read_log() { return util::testing::log_text(); }

TEST(StartupOrder, StepsRunInTheirFixedOrder) {
  std::vector<std::string> names;
  for (const StartupStep& step : startup_steps()) {
    names.emplace_back(step.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"home folder", "log", "taskbar identity", "settings", "secret store",
                                             "account", "provider store", "island state", "issue cards",
                                             "onboarding bridge", "dashboard state", "plugin manager", "chat state", "platform ports", "subagent jobs",
                                             "subagent screenshots", "subagent observer", "subagent restore",
                                             "subagent sessions",
                                             "writer state", "writer bridge", "managed states", "agent bridge", "cloud coding", "capture", "ink overlay", "voice bridge",
                                             "talk listener", "tray", "updater", "island window", "onboarding", "permission checks", "proactive scheduler", "call watch", "tray refresh",
                                             "link handler",
                                             "launch links", "launched"}));
  for (const StartupStep& step : startup_steps()) {
    bool fatal = step.name == "home folder" || step.name == "settings" || step.name == "account" ||
                 step.name == "provider store" || step.name == "island state" || step.name == "dashboard state" ||
                 step.name == "chat state" || step.name == "writer state" || step.name == "managed states" || step.name == "voice bridge" ||
                 step.name == "island window";
    EXPECT_EQ(step.on_failure == OnFailure::Stop, fatal) << step.name;
  }
}

TEST(StartupOrder, AStoppingFailureEndsTheRunAndALoggedOneDoesNot) {
  std::vector<std::string> ran;
  auto step = [&ran](std::string name, bool fails) {
    return [&ran, name, fails](StartupState&) -> std::expected<void, std::string> {
      ran.push_back(name);
      if (fails) return std::unexpected(name + " broke");
      return {};
    };
  };
  const StartupStep steps[] = {
      {"first", OnFailure::Stop, step("first", false)},
      {"second", OnFailure::Log, step("second", true)},
      {"third", OnFailure::Stop, step("third", true)},
      {"fourth", OnFailure::Log, step("fourth", false)},
  };
  StartupState state;
  auto done = run_steps(state, steps);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "third broke");
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_NE(read_log().find("app: second failed: second broke"), std::string::npos);
}

class StartupShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) {
      GTEST_SKIP() << "no X11 display";
    }
    auto record = context::build_context();
    ASSERT_TRUE(record.has_value());
    context_ = std::move(*record);
    auto built = shell::Shell::create(context::shell_config(context_, [](auto, auto) {}));
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
    auto runtime = runtime::Runtime::create({1, 1});
    ASSERT_TRUE(runtime.has_value());
    runtime_ = std::move(*runtime);
  }

  // The shell's states hold executors of the runtime: they go before the runtime does.
  void TearDown() override {
    if (runtime_) runtime_->shutdown();
    shell_.reset();
    runtime_.reset();
  }

  StartupState state(std::vector<std::string> args) {
    return StartupState{shell_.get(), runtime_.get(), &context_, std::move(args), {},
                        nullptr,      std::nullopt,   nullptr,   nullptr,         nullptr, nullptr};
  }

  context::AppContext context_;
  std::unique_ptr<shell::Shell> shell_;
  std::unique_ptr<runtime::Runtime> runtime_;
};

TEST_F(StartupShellTest, SetupRegistersTheStatesHandlesLaunchLinksAndLogsLaunchedLast) {
  std::vector<std::string> links;
  auto handlers = std::make_shared<LinkHandlers>();
  handlers->set("open", [&links](shell::Shell&, const std::string& url) { links.push_back(url); });
  shell_->states().manage(handlers);

  StartupState started = state({"/opt/zanvel", "zanvel://open?code=7", "-someSetting", "on"});
  auto done = setup(started);
  ASSERT_TRUE(done.has_value()) << done.error();

  fs::path home = std::getenv("ZANVEL_HOME");
  auto folder = shell_->states().get<HomeFolder>();
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->path, home);
  EXPECT_EQ(shell_->states().get<settings::SettingsStore>(), started.settings);
  EXPECT_NE(shell_->states().get<settings::SettingsStore>(), nullptr);
  EXPECT_NE(shell_->states().get<provider::Provider>(), nullptr);
  EXPECT_NE(shell_->states().get<chat_commands::ChatCommandState>(), nullptr);
  auto writer = shell_->states().get<writer_bridge::WriterBridge>();
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->writer(), started.writer);
  auto host = shell_->states().get<tray::TrayHost>();
  ASSERT_NE(host, nullptr);
  EXPECT_NE(host->trays.find(tray::kTrayId), nullptr);
  EXPECT_EQ(links, std::vector<std::string>{"zanvel://open?code=7"});
  auto account = shell_->states().get<account::AccountService>();
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->state().readiness, provider::AccountReadiness::SignedOut);
  auto actions = shell_->states().get<tray::TrayActions>();
  ASSERT_NE(actions, nullptr);
  EXPECT_NE(actions->find("tray-sign-in"), nullptr);
  EXPECT_NE(actions->find("tray-sign-out"), nullptr);
  EXPECT_NE(actions->find("tray-dashboard"), nullptr);
  // A fresh home opens the onboarding, which the tray replays and the second start asks about.
  EXPECT_NE(actions->find("tray-onboarding"), nullptr);
  EXPECT_NE(shell_->states().get<onboarding_bridge::OnboardingBridge>(), nullptr);
  EXPECT_NE(shell_->window("onboarding"), nullptr);
  auto busy = shell_->states().get<OnboardingBusyCheck>();
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->busy(*shell_));
  auto link_handlers = shell_->states().get<app::LinkHandlers>();
  ASSERT_NE(link_handlers, nullptr);
  EXPECT_NE(link_handlers->find("updates"), nullptr);
  EXPECT_NE(link_handlers->find("update"), nullptr);
  EXPECT_NE(shell_->states().get<island::DashboardOpener>(), nullptr);
  auto dashboard = shell_->states().get<dashboard::DashboardState>();
  ASSERT_NE(dashboard, nullptr);
  EXPECT_NE(dashboard->memory, nullptr);
  EXPECT_NE(dashboard->services, nullptr);
  EXPECT_EQ(dashboard->settings, started.settings);
  EXPECT_EQ(dashboard->provider, shell_->states().get<provider::Provider>());
  EXPECT_EQ(dashboard->account, account);
  EXPECT_NE(dashboard->activity, nullptr);
  EXPECT_NE(dashboard->proactive, nullptr);
  EXPECT_NE(dashboard->skills, nullptr);
  ASSERT_NE(dashboard->cloud_context, nullptr);
  auto cloud = runtime::testing::run_bounded(*runtime_, dashboard->cloud_context->hold());
  ASSERT_TRUE(cloud) << cloud.error();
  EXPECT_EQ((*cloud)->account, account);
  EXPECT_EQ((*cloud)->settings, started.settings);
  EXPECT_EQ((*cloud)->memory->root(), home / "memory");
  EXPECT_EQ((*cloud)->sync_path, home / "cloud-sync.json");
  auto voice = shell_->states().get<voice_bridge::VoiceState>();
  ASSERT_NE(voice, nullptr);
  EXPECT_FALSE(voice->audio->is_playing());
  // A second start keeps the first record.
  ASSERT_TRUE(steps::start_voice_bridge(started));
  EXPECT_EQ(shell_->states().get<voice_bridge::VoiceState>(), voice);
  auto registered = shell_->states().get<LinkHandlers>();
  EXPECT_NE(registered->find("auth"), nullptr);
  EXPECT_NE(registered->find("restart"), nullptr);
  // The display's activity port starts the capture service over activity.sqlite.
  ASSERT_TRUE(started.ports && started.ports->activity);
  EXPECT_NE(started.capture, nullptr);
  EXPECT_TRUE(fs::exists(home / "activity.sqlite"));
  // A working session the bridge publishes reaches the running agents, its transcript mirrored.
  const fs::path transcript = home / "outside-session.jsonl";
  std::ofstream(transcript) << R"({"message":{"role":"assistant","content":"linking the core"}})" << "\n";
  auto bridge = dashboard->services->bridge->bridge();
  {
    std::lock_guard lock(bridge->mutex);
    agent_bridge::ConnectedSession session;
    session.session_id = "outside-1";
    session.state = "working";
    session.transcript_path = transcript.string();
    bridge->state.sessions.push_back(session);
  }
  bridge->publish_sessions();
  auto jobs = shell_->states().get<zanvel::subagents::Subagents>();
  ASSERT_NE(jobs, nullptr);
  auto mirrored = [&] {
    auto rows = zanvel::subagents::registry::running_jobs(*jobs);
    return rows.size() == 1 && rows[0].latest_output == "linking the core";
  };
  // The island's refresh reads the monitor on the main thread.
  EXPECT_TRUE(shell::testing::pump_until(mirrored, std::chrono::seconds(10)));

  std::string log = read_log();
  std::size_t launched = log.find("app: launched (inactive)");
  ASSERT_NE(launched, std::string::npos) << log;
  std::size_t tray_line = log.find("tray: ");
  ASSERT_NE(tray_line, std::string::npos) << log;
  EXPECT_LT(tray_line, launched);
  EXPECT_EQ(log.find("app: ", launched + 1), std::string::npos) << log;
}

TEST_F(StartupShellTest, AHomeThatCannotBeMadeStopsBeforeTheLog) {
  fs::path blocker = fs::path(std::getenv("HOME")) / "not-a-folder";
  std::ofstream(blocker) << "a file in the way";
  ::setenv("ZANVEL_HOME", blocker.c_str(), 1);
  StartupState started = state({"/opt/zanvel"});
  auto done = setup(started);
  ASSERT_FALSE(done.has_value());
  EXPECT_NE(done.error().find(blocker.string()), std::string::npos) << done.error();
  EXPECT_EQ(shell_->states().get<HomeFolder>(), nullptr);
  EXPECT_EQ(shell_->states().get<tray::TrayHost>(), nullptr);
}

// The echo extension installed before start: the chat offers its tool and a call of it, as a
// model's function call reaches the chat's tools, gets the extension's answer.
TEST_F(StartupShellTest, AnInstalledExtensionsToolIsOfferedToTheChatAndAnswers) {
  const fs::path home = std::getenv("ZANVEL_HOME");
  plugins::Listing echo;
  echo.id = "echo";
  echo.name = "Echo";
  echo.version = "1.0";
  echo.tools = {"echo_say"};
  echo.instructions = "Use echo_say to repeat text.";
  echo.tick = true;
  const fs::path library = *plugins::library_path(home, "echo", "1.0");
  fs::create_directories(library.parent_path());
  fs::copy_file(fs::path(ZANVEL_PLUGIN_FIXTURES_DIR) / "fixture_echo.so", library);
  ASSERT_TRUE(plugins::save_installed(home, {{echo, true}}));

  StartupState started = state({"/opt/zanvel"});
  auto done = setup(started);
  ASSERT_TRUE(done.has_value()) << done.error();
  auto dashboard = shell_->states().get<dashboard::DashboardState>();
  ASSERT_TRUE(dashboard && dashboard->plugins);
  // The installed extensions load on the blocking pool after start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (dashboard->plugins->loaded_extensions().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto chat = shell_->states().get<chat_commands::ChatCommandState>();
  ASSERT_TRUE(chat && chat->session);
  const auto tools = chat->session->tools();
  const auto declarations = tools->declarations();
  EXPECT_TRUE(std::any_of(declarations.begin(), declarations.end(),
                          [](const nlohmann::json& entry) { return entry.value("name", "") == "echo_say"; }));
  const nlohmann::json answer = runtime_->block_on(tools->run("echo_say", {{"text", "hi"}}, "chat-1"));
  EXPECT_EQ(answer.value("said", ""), "HI") << answer.dump();
}

}  // namespace
}  // namespace zanvel::app
