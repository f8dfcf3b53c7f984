#include "app/windows/island_heads.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include "app/windows/shown_while_loading_for_tests.h"

namespace zanvel::island_heads {
namespace {

TEST(IslandHeads, LabelsKeepAsciiLettersAndDigitsAndOneDashACharacter) {
  struct Case {
    const char* id;
    const char* prefix;
  };
  const Case cases[] = {{"agent7", "head-agent7"},
                        {"", "head-"},
                        {"a b/c", "head-a-b-c-"},
                        {"\xc3\xa9t\xc3\xa9", "head--t--"},
                        {"\xf0\x9f\x99\x82x", "head--x-"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(head_label(c.id).starts_with(c.prefix)) << c.id << " " << head_label(c.id);
  }
  EXPECT_EQ(head_label("agent7"), "head-agent7");
  EXPECT_EQ(head_label("a b").size(), std::string("head-a-b-").size() + 8);
  EXPECT_NE(head_label("a b"), head_label("a/b"));
  EXPECT_NE(head_label("a b"), head_label("a-b"));
  EXPECT_EQ(head_label("a b"), head_label("a b"));
  shell::WindowSettings head = head_window_settings("head-a", 100.5, -20.5);
  EXPECT_EQ(head.url, "zanvel-app://localhost/index.html");
  EXPECT_EQ(head.title, "Zanvel Agent");
  EXPECT_EQ(head.size.width, 720);
  EXPECT_EQ(head.size.height, 680);
  ASSERT_TRUE(head.position.has_value());
  EXPECT_EQ(head.position->x, 101);
  EXPECT_EQ(head.position->y, -21);
  EXPECT_FALSE(head.focusable || head.focused || head.visible || head.decorated);
  EXPECT_TRUE(head.always_on_top && head.skip_taskbar && head.transparent);
}

class IslandHeadsShellTest : public context::testing::ContextShellTest {
 protected:
  void SetUp() override {
    ContextShellTest::SetUp();
    if (!ready()) return;
    auto hooks = std::make_shared<HeadWindowHooks>();
    hooks->ensure_hit_regions = [this](shell::Shell&) { ++registries_; };
    hooks->watch = [this](shell::Shell&, shell::Window& window) -> std::expected<void, shell::ShellError> {
      if (window.label() == "head-refused") return std::unexpected(shell::ShellError{"watch is full"});
      watched_.push_back(window.label());
      return {};
    };
    shell_->states().manage(hooks);
  }

  int registries_ = 0;
  std::vector<std::string> watched_;
};

TEST_F(IslandHeadsShellTest, HeadsOpenOnceMoveWhenPlacedAgainAndClose) {
  apply_heads(*shell_, {{}, {{"head-a", 40, 50}, {"head-refused", 0, 0}, {"head-b", 900, 50}}, {}});
  auto a = shell_->window("head-a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(shell_->window("head-b"), nullptr);
  EXPECT_EQ(shell_->window("head-refused"), nullptr);
  EXPECT_EQ(watched_, (std::vector<std::string>{"head-a", "head-b"}));
  EXPECT_EQ(registries_, 3);
  EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(a->gtk_window())));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(a->gtk_window())), "Zanvel Agent");
  EXPECT_NE(context::testing::read_home_log().find("island_heads: failed to open head-refused: watch is full"), std::string::npos);

  apply_heads(*shell_, {{"head-b"}, {{"head-a", 300, 60}}, {{"head-a", {{"nudge", "hi"}}}}});
  EXPECT_EQ(shell_->window("head-a"), a);
  EXPECT_EQ(shell_->window("head-b"), nullptr);
  EXPECT_EQ(watched_.size(), 2u);
  EXPECT_EQ(registries_, 3);
}

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: a new head is shown once its page has loaded.
TEST_F(IslandHeadsShellTest, AHeadIsShownOnceItsPageHasLoaded) {
  shell::testing::ShownWhileLoading loading(*shell_, assets_, "head-a");
  apply_heads(*shell_, {{}, {{"head-a", 40, 50}}, {}});
  auto head = shell_->window("head-a");
  ASSERT_NE(head, nullptr);
  loading.watch(head);
  EXPECT_FALSE(head->is_visible().value_or(true)) << "shown before its page loaded";
  ASSERT_TRUE(shell::testing::pump_until([&] { return loading.finished(); })) << "never loaded";
  EXPECT_EQ(loading.faults(), "");
}

}  // namespace
}  // namespace zanvel::island_heads
