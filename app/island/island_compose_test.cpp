// The island's composer with the real island page under the test display: the selected reply
// kind is drawn apart from the other, and choosing one gives the focus back to the text field, so
// that what the user types next goes into the line and not to the button.
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/commands/dispatch.h"
#include "app/context/context_shell_for_tests.h"
#include "app/island/drop_listeners.h"
#include "app/island/island_command.h"
#include "app/island/island_window.h"
#include "app/island/live_state.h"
#include "app/island/window_watch.h"
#include "app/shell/pump_for_tests.h"

namespace zanvel::island {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

// The reply-kind buttons as "<label>:<background>" joined by "|", then the focused element's class.
constexpr const char* kReadPills = R"JS(
(() => {
  const pills = [...document.querySelectorAll(".drop-kind-pill")];
  const focused = document.activeElement ? document.activeElement.className : "";
  document.title = "pills=" + pills.map((p) => p.textContent + ":" + getComputedStyle(p).backgroundColor + "~" + p.className).join("|") +
      ";focus=" + focused;
})();
)JS";

// Focuses and clicks the reply-kind button `label`, as a click of the user does.
std::string choose(const std::string& label) {
  return R"JS(
(() => {
  const pill = [...document.querySelectorAll(".drop-kind-pill")].find((p) => p.textContent === ")JS" +
         label + R"JS(");
  pill.focus();
  pill.click();
})();
)JS";
}

// The chosen button's background once its fade is over.
constexpr const char* kChosenBackground = "rgba(255, 255, 255, 0.16)";

class IslandComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    auto record = context::build_context();
    ASSERT_TRUE(record);
    auto dispatcher = std::make_shared<commands::Dispatcher>(commands::build_command_table(), commands::CoreHandles{});
    auto built = shell::Shell::create(context::shell_config(std::move(*record), commands::invoke_handler(dispatcher)));
    ASSERT_TRUE(built);
    shell_ = std::move(*built);
    dispatcher->attach_app(*shell_);
  }

  std::string title(shell::Window& window) {
    const char* text = webkit_web_view_get_title(window.web_view());
    return text ? text : "";
  }

  // Runs kReadPills until the page's answer satisfies `done` (or holds `wanted`).
  std::string read_pills(shell::Window& window, const std::function<bool(const std::string&)>& done) {
    std::string seen;
    pump_until([&] {
      (void)window.run_script(kReadPills);
      pump_until([&] { return title(window).starts_with("pills="); }, 1s);
      seen = title(window);
      (void)window.run_script("document.title = '';");
      return done(seen);
    }, 10s);
    return seen;
  }
  std::string read_pills(shell::Window& window, const std::string& wanted) {
    return read_pills(window, [&](const std::string& seen) { return seen.find(wanted) != std::string::npos; });
  }

  std::unique_ptr<shell::Shell> shell_;
};

TEST_F(IslandComposeTest, TheChosenKindIsDrawnAndTheFocusGoesBackToTheLine) {
  manage_live_state(*shell_, LiveAppState::for_shell(*shell_, AppState{}));
  register_drop_listeners(*shell_);
  auto island = open_island_window(*shell_);
  ASSERT_TRUE(island) << island.error().message;
  ASSERT_TRUE(pump_until([&] { return !shell_->states().get<HitRectMap>()->get("island").empty(); }, 30s));
  send_island_command(*shell_, OpenCompose{.focus = true});
  ASSERT_NE(read_pills(**island, "Complex:").find("Casual:"), std::string::npos) << "no reply-kind buttons";
  auto kind_is = [&](DropChatKind kind) {
    return pump_until([&] { return shell_->states().get<LiveAppState>()->snapshot().drop_chat_kind == kind; }, 5s);
  };

  for (const auto& [label, kind] : {std::pair{"Complex", DropChatKind::Complex}, std::pair{"Casual", DropChatKind::Casual}}) {
    ASSERT_TRUE((*island)->run_script(choose(label)));
    ASSERT_TRUE(kind_is(kind)) << label;
    const std::string other = std::string(label) == "Complex" ? "Casual" : "Complex";
    const auto background = [](const std::string& pills, const std::string& name) {
      const auto at = pills.find(name + ":");
      if (at == std::string::npos) return std::string();
      const auto from = at + name.size() + 1;
      return pills.substr(from, pills.find('~', from) - from);
    };
    // The core's new state reaches the page, which marks the button chosen; its colour fades in.
    const std::string pills = read_pills(**island, [&](const std::string& seen) {
      return background(seen, label) == kChosenBackground && background(seen, other) != kChosenBackground;
    });
    EXPECT_EQ(background(pills, label), kChosenBackground) << pills;
    EXPECT_EQ(background(pills, other), "rgba(0, 0, 0, 0)") << pills;
    // The click's focus went back to the line.
    EXPECT_NE(read_pills(**island, "focus=drop-composer-input").find("focus=drop-composer-input"), std::string::npos)
        << label;
  }
}

}  // namespace
}  // namespace zanvel::island
