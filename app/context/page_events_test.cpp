// The event grants of the page permission table, tried from a real page in a window of every
// label under the test display: each page sends exactly its own events, the core's own events are
// refused from every page, and a refused event reaches neither the core nor another page.
// Skipped when no X11 display is available.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/context/permission_data.h"
#include "app/shell/main_loop.h"
#include "app/shell/evaluate_for_tests.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "core/json/reader.h"

namespace zanvel::context {
namespace {

using shell::testing::pump_until;
using shell::testing::evaluate;
using Json = nlohmann::ordered_json;

// Tries every event of `tryEmits` and keeps the refusals, and every "chat-turn-event" the page
// heard, as `window.report`; the title tells the test when the page listens and when it reported.
constexpr const char* kPageScript = R"JS(
const shell = window.__zanvelShell;
const heard = [];
shell.listen("chat-turn-event", (delivery) => heard.push(delivery.payload))
  .then(() => { document.title = "listening"; });
window.tryEmits = async (events, round) => {
  const refused = {};
  for (const event of events) {
    try { await shell.emit(event, { from: shell.label }); }
    catch (error) { refused[event] = String(error); }
  }
  window.report = JSON.stringify({ refused, heard });
  document.title = "reported " + round;
};
)JS";

const std::vector<std::string> kIslandEvents = {
    "island-pressed", "island-action", "island-dismiss-nudge",
    "drop-chat-send", "drop-chat-new", "drop-chat-open-window", "drop-chat-closed", "drop-chat-kind-changed",
    "drop-project-pick", "drop-project-create", "drop-projects-refresh",
    "drop-prompt-submit", "drop-prompt-dismiss", "drop-prompt-interact", "drop-prompt-leave-unread",
};

// What each page sends the core.
const std::map<std::string, std::vector<std::string>> kSentByLabel = {
    {"chat", {}},
    {"cursor-halo", {"cursor-halo-ready"}},
    {"dashboard", {"dashboard-ready"}},
    {"field-face", {}},
    {"head-7", kIslandEvents},
    {"hoop", {"hoop-ready"}},
    {"ink", {"ink-ready", "ink-lines", "ink-done", "ink-log"}},
    {"island", kIslandEvents},
    {"lasso", {"lasso-ready"}},
    {"onboarding", {"onboarding-ready"}},
    {"writer", {}},
};

// Events that only the core sends.
const std::vector<std::string> kCoreEvents = {
    "app-state", "island-command", "island-pointer", "chat-turn-event", "chat-store-updated",
    "cursor-halo-samples", "hoop-state", "ink-begin", "lasso-points", "lasso-clear",
    "dashboard-navigate", "onboarding-state", "writer-state",
};

std::vector<std::string> every_event() {
  std::set<std::string> events(kCoreEvents.begin(), kCoreEvents.end());
  for (const auto& [label, sent] : kSentByLabel) events.insert(sent.begin(), sent.end());
  return {events.begin(), events.end()};
}

std::string title_of(const shell::Window& window) {
  const char* title = webkit_web_view_get_title(window.web_view());
  return title == nullptr ? "" : title;
}

class PageEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto ready = shell::init_main_loop(); !ready) GTEST_SKIP() << ready.error().message;
    shell::AssetTable assets({{"index.html", {"text/html", R"(<!doctype html><script src="/app.js"></script>)"}},
                              {"app.js", {"text/javascript", kPageScript}}},
                             "default-src 'self'; script-src 'self'");
    shell::ShellConfig config{std::move(assets), page_permission_table(), {}, shell::launch_with_xdg_open,
                              [](shell::InvokeRequest, shell::InvokeReply) {}, std::nullopt};
    auto built = shell::Shell::create(std::move(config));
    ASSERT_TRUE(built) << built.error().message;
    shell_ = std::move(*built);
    for (const auto& event : every_event()) {
      shell_->listen(event, {"*"}, [this](const shell::PageEvent& page_event) {
        received_.insert({page_event.window_label, page_event.event});
      });
    }
  }
  void TearDown() override { shell_.reset(); }

  std::shared_ptr<shell::Window> open_page(const std::string& label) {
    shell::WindowSettings settings;
    settings.label = label;
    settings.url = shell::page_url("index.html");
    settings.size = {160, 100};
    auto window = shell_->create_window(settings);
    EXPECT_TRUE(window) << window.error().message;
    if (!window) return nullptr;
    EXPECT_TRUE(pump_until([&] { return title_of(**window) == "listening"; })) << label << " did not start";
    return *window;
  }

  // The page's report after it tried every event.
  Json try_every_event(shell::Window& window) {
    const std::string done = "reported " + std::to_string(++rounds_);
    window.run_script("tryEmits(" + Json(every_event()).dump() + ", " + std::to_string(rounds_) + ");");
    EXPECT_TRUE(pump_until([&] { return title_of(window) == done; })) << window.label() << " gave no report";
    auto text = evaluate(window, "window.report");
    auto report = json::parse_ordered(text.value_or(""));
    EXPECT_TRUE(report) << window.label() << " reported " << text.value_or("nothing");
    return report ? *report : Json();
  }

  std::unique_ptr<shell::Shell> shell_;
  std::set<std::pair<std::string, std::string>> received_;
  int rounds_ = 0;
};

TEST_F(PageEventsTest, EachPageSendsOnlyItsOwnEventsAndNoneOfTheCores) {
  // The chat page stays open throughout and listens to "chat-turn-event", as the real one does.
  auto chat = open_page("chat");
  ASSERT_TRUE(chat);
  for (const auto& [label, sent] : kSentByLabel) {
    auto window = label == "chat" ? chat : open_page(label);
    ASSERT_TRUE(window);
    received_.clear();
    Json report = try_every_event(*window);

    Json refused = Json::object();
    std::set<std::pair<std::string, std::string>> delivered;
    for (const auto& event : every_event()) {
      if (std::find(sent.begin(), sent.end(), event) != sent.end()) {
        delivered.insert({label, event});
      } else if (sent.empty()) {
        refused[event] = "event:emit not allowed for window '" + label + "'";
      } else {
        refused[event] = "event " + event + " not allowed for window '" + label + "'";
      }
    }
    EXPECT_EQ(report["refused"], refused) << label;
    EXPECT_EQ(received_, delivered) << label;
    if (window != chat) window->close();
  }
  EXPECT_EQ(try_every_event(*chat)["heard"], Json::array()) << "a page's event reached the chat page";

  // The chat page does hear the core's own.
  ASSERT_TRUE(shell_->emit_all("chat-turn-event", {{"turnId", "t1"}, {"kind", "done"}}));
  EXPECT_EQ(try_every_event(*chat)["heard"], Json::array({{{"turnId", "t1"}, {"kind", "done"}}}));
}

}  // namespace
}  // namespace zanvel::context
