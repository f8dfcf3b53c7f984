// The island event listeners under the test display, with real pages: a composer send starts a
// turn only when the island page (or a head window's) sent it, however wide the grants of the
// permission table are. Skipped when no X11 display is available.
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/chat_bridge/bridge.h"
#include "app/chat_commands/commands.h"
#include "app/island/live_state.h"
#include "app/context/context_shell_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "core/chat/memory_repo.h"
#include "core/subagents/registry.h"
#include "core/subagents/selftest_mock.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat_bridge {
namespace {

using shell::testing::pump_for;
using shell::testing::pump_until;
using namespace std::chrono_literals;

// Sends the composer's line once the page runs: its own label as the text.
constexpr const char* kPageScript = R"JS(
const shell = window.__zanvelShell;
const kind = new URLSearchParams(location.search).get("kind");
const line = kind ? { text: "from " + shell.label, kind, projectPath: null } : { text: "from " + shell.label };
shell.emit("drop-chat-send", line).then(() => { document.title = "sent"; });
)JS";

class IslandEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto ready = shell::init_main_loop(); !ready) GTEST_SKIP() << ready.error().message;
    auto created = runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
    ASSERT_TRUE(created);
    runtime_ = std::move(*created);

    // As wide as the grants were: every page may send the composer's events.
    shell::PermissionTable permissions;
    permissions.operations[std::string(shell::kOpEventEmit)] = {"*"};
    permissions.events = {{"*", {"drop-chat-send", "drop-chat-new"}}};
    shell::AssetTable assets({{"index.html", {"text/html", R"(<!doctype html><script src="/app.js"></script>)"}},
                              {"app.js", {"text/javascript", kPageScript}}},
                             "default-src 'self'; script-src 'self'");
    shell::ShellConfig config{std::move(assets), std::move(permissions), {}, shell::launch_with_xdg_open,
                              [](shell::InvokeRequest, shell::InvokeReply) {}, std::nullopt};
    auto built = shell::Shell::create(std::move(config));
    ASSERT_TRUE(built) << built.error().message;
    shell_ = std::move(*built);

    chat::ChatSessionOptions options;
    options.home = home_.path();
    options.memory = chat::open_repo_memory(home_.path());
    options.run_turn = [this](chat::ChatTurnInput input, chat::TurnRecorder&) -> boost::asio::awaitable<chat::TurnOutcome> {
      std::lock_guard lock(mutex_);
      turns_.push_back(input.user_text);
      co_return chat::TurnOutcome::done();
    };
    auto session = chat::ChatSession::create(std::move(options));
    shell_->states().manage(std::make_shared<chat_commands::ChatCommandState>(chat_commands::ChatCommandState{session, nullptr}));
    listen_island_events(*shell_, *runtime_);
  }
  void TearDown() override {
    if (runtime_) runtime_->shutdown();
    shell_.reset();
  }

  // Opens a page in a window labelled `label` and waits until its send went out.
  bool send_from(const std::string& label, const std::string& query = "") {
    shell::WindowSettings settings;
    settings.label = label;
    settings.url = shell::page_url("index.html" + query);
    settings.size = {160, 100};
    auto window = shell_->create_window(settings);
    if (!window) return false;
    return pump_until([&] {
      const char* title = webkit_web_view_get_title((*window)->web_view());
      return title != nullptr && std::string(title) == "sent";
    });
  }

  std::vector<std::string> turns() {
    std::lock_guard lock(mutex_);
    return turns_;
  }

  util::testing::ScratchDir home_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<shell::Shell> shell_;
  std::mutex mutex_;
  std::vector<std::string> turns_;
};

TEST_F(IslandEventsTest, OnlyTheIslandAndHeadPagesStartATurn) {
  for (const char* label : {"chat", "ink", "island"}) ASSERT_TRUE(send_from(label)) << label;
  ASSERT_TRUE(pump_until([&] { return !turns().empty(); })) << "the island's send started no turn";
  ASSERT_TRUE(send_from("head-3"));
  ASSERT_TRUE(pump_until([&] { return turns().size() == 2; }));
  pump_for(300ms);
  EXPECT_EQ(turns(), (std::vector<std::string>{"from island", "from head-3"}));
  std::string log = context::testing::read_home_log();
  EXPECT_NE(log.find("shell: drop-chat-send from window 'chat' ignored"), std::string::npos) << log;
  EXPECT_NE(log.find("shell: drop-chat-send from window 'ink' ignored"), std::string::npos) << log;
}

// Without the job registry a line meant for a sub-agent is not dropped: Zanvel answers it and the
// island says why.
TEST_F(IslandEventsTest, ALineForASubAgentGoesToZanvelWithTheReasonShown) {
  auto live = std::make_shared<island::LiveAppState>(island::AppState{}, [](const island::AppState&) {});
  shell_->states().manage(live);
  for (const char* kind : {"casual", "complex"}) {
    live->update([](island::AppState& state) { state.nudge.clear(); });
    const std::size_t before = turns().size();
    ASSERT_TRUE(send_from("island", std::string("?kind=") + kind)) << kind;
    ASSERT_TRUE(pump_until([&] { return turns().size() == before + 1; })) << kind;
    EXPECT_EQ(turns().back(), "from island") << kind;
    EXPECT_EQ(live->snapshot().nudge, kNoHandOffLine) << kind;
    if (auto window = shell_->window("island")) (void)window->close();
    pump_until([&] { return !shell_->window("island"); });
  }
}

// With the job registry, a complex line becomes a hand-off to the companion app, not a turn.
TEST_F(IslandEventsTest, AComplexLineStartsAJob) {
  auto registry = subagents::jobs::store_at(home_.path(), nullptr, *runtime_);
  auto mock = subagents::selftest_mock::new_state(home_.path().string());
  registry->set_desk_override(subagents::selftest_mock::mock_desk(mock));
  shell_->states().manage(registry);
  ASSERT_TRUE(send_from("island", "?kind=complex"));
  ASSERT_TRUE(pump_until([&] {
    auto jobs = subagents::jobs::snapshot(*registry);
    return !jobs.empty() && jobs.front().thread_id == "t1";
  })) << subagents::selftest_mock::calls_text(*mock);
  auto job = subagents::jobs::snapshot(*registry).front();
  EXPECT_EQ(job.goal, "from island");
  EXPECT_EQ(job.agent, "Zanvel Agents");
  EXPECT_EQ(job.thread_id, "t1");
  EXPECT_NE(subagents::selftest_mock::calls_text(*mock).find("--provider=vek --model=default"), std::string::npos);
  EXPECT_TRUE(turns().empty());
}

}  // namespace
}  // namespace zanvel::chat_bridge
