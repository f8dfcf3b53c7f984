// The dispatch installed as the shell's invoke handler, called from a real page: a row's reply,
// an argument error, the calling window as an input, and the not-found answer for other names.
// Skipped when no X11 display is available.
#include <glib.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/pump_for_tests.h"
#include "app/commands/dispatch.h"
#include "app/shell/main_loop.h"

namespace zanvel::commands {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;
using Json = nlohmann::ordered_json;

// Runs each call of `window.calls` in turn and reports every outcome as "call-result".
constexpr const char* kPageScript = R"JS(
const shell = window.__zanvelShell;
window.runCalls = async (calls) => {
  const results = [];
  for (const [command, args] of calls) {
    try { results.push({ ok: true, value: await shell.invoke(command, args) }); }
    catch (error) { results.push({ ok: false, error: String(error) }); }
  }
  shell.emit("call-result", results);
};
shell.emit("page-ready", {});
)JS";

class InvokePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto ready = shell::init_main_loop(); !ready) GTEST_SKIP() << ready.error().message;
    auto table = std::make_shared<CommandTable>();
    table->add_inline(
        "island_get_env",
        [](std::shared_ptr<shell::Window> window, std::reference_wrapper<shell::Shell> app) -> CommandResult {
          return Json{{"label", window->label()}, {"known", app.get().window(window->label()) == window}};
        },
        CallingWindow{}, App{});
    table->add_inline(
        "dashboard_store_set_enabled",
        [](std::string id, bool enabled) -> CommandResult { return Json{{"id", id}, {"enabled", enabled}}; },
        Arg<std::string>{"id"}, Arg<bool>{"enabled"});
    ASSERT_TRUE(table->faults().empty());
    dispatcher_ = std::make_shared<Dispatcher>(table, CoreHandles{});

    shell::PermissionTable permissions;
    permissions.operations[std::string(shell::kOpEventEmit)] = {"page"};
    permissions.commands = {{"page", shell::CommandScope::All, {}}};
    permissions.events = {{"page", {"page-ready", "call-result"}}};
    shell::AssetTable assets({{"index.html", {"text/html", R"(<!doctype html><script src="/app.js"></script>)"}},
                              {"app.js", {"text/javascript", kPageScript}}},
                             "default-src 'self'; script-src 'self'");
    shell::ShellConfig config{std::move(assets), std::move(permissions), {}, shell::launch_with_xdg_open,
                              invoke_handler(dispatcher_), std::nullopt};
    auto built = shell::Shell::create(std::move(config));
    ASSERT_TRUE(built) << built.error().message;
    shell_ = std::move(*built);
    dispatcher_->attach_app(*shell_);
    shell_->listen("page-ready", {"page"}, [this](const shell::PageEvent&) { ready_ = true; });
    shell_->listen("call-result", {"page"}, [this](const shell::PageEvent& event) { results_ = event.payload; });
  }
  void TearDown() override { shell_.reset(); }

  std::shared_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<shell::Shell> shell_;
  bool ready_ = false;
  std::optional<Json> results_;
};

TEST_F(InvokePageTest, PagesGetRepliesErrorsAndNotFound) {
  shell::WindowSettings settings;
  settings.label = "page";
  settings.url = shell::page_url("index.html");
  settings.size = {200, 120};
  auto window = shell_->create_window(settings);
  ASSERT_TRUE(window) << window.error().message;
  ASSERT_TRUE(pump_until([&] { return ready_; })) << "the page did not start";

  Json calls = Json::array({Json::array({"island_get_env", Json::object()}),
                            Json::array({"dashboard_store_set_enabled", {{"id", "x"}, {"enabled", true}}}),
                            Json::array({"dashboard_store_set_enabled", {{"id", "x"}}}),
                            Json::array({"dashboard_store_set_enabled ", {{"id", "x"}, {"enabled", true}}}),
                            Json::array({"chat_store_load", Json::object()})});
  ASSERT_TRUE((*window)->run_script("runCalls(" + calls.dump() + ")"));
  ASSERT_TRUE(pump_until([&] { return results_.has_value(); })) << "no results came back";
  Json expected = Json::array(
      {{{"ok", true}, {"value", {{"label", "page"}, {"known", true}}}},
       {{"ok", true}, {"value", {{"id", "x"}, {"enabled", true}}}},
       {{"ok", false}, {"error", "command dashboard_store_set_enabled: missing required argument `enabled`"}},
       {{"ok", false}, {"error", "command dashboard_store_set_enabled  not found"}},
       {{"ok", false}, {"error", "command chat_store_load not found"}}});
  EXPECT_EQ(*results_, expected);
}

}  // namespace
}  // namespace zanvel::commands
