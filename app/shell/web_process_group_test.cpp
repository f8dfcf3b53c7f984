// The views of a web process group share a process apart from the shared one; it outlives their
// last view by the linger, serving a window opened again meanwhile, and then ends, the shared
// process untouched. Skipped when no X11 display is available.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "app/shell/main_loop.h"
#include "app/shell/page_scheme.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "app/shell/web_memory_watch.h"

namespace zanvel::shell {
namespace {

using namespace std::chrono_literals;

constexpr auto kLinger = 1500ms;

std::set<pid_t> web_processes() {
  const auto found = child_processes_named(kWebProcessName);
  return {found.begin(), found.end()};
}

class WebProcessGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto ready = init_main_loop(); !ready) GTEST_SKIP() << ready.error().message;
    ShellConfig config{AssetTable({{"index.html", {"text/html", "<!doctype html><p>page</p>"}}}, "default-src 'self'"),
                       {}};
    config.web_process_group_linger = kLinger;
    auto shell = Shell::create(std::move(config));
    ASSERT_TRUE(shell) << shell.error().message;
    shell_ = std::move(*shell);
  }

  // A loaded window labelled `label` in `group` (empty: the shared process).
  std::shared_ptr<Window> open(const std::string& label, const std::string& group) {
    WindowSettings settings;
    settings.label = label;
    settings.url = page_url("index.html");
    settings.size = {200, 100};
    settings.web_process_group = group;
    settings.on_page_load = [this](Window& window, PageLoad load) {
      if (load == PageLoad::Finished) loaded_.insert(window.label());
    };
    auto window = shell_->create_window(settings);
    EXPECT_TRUE(window) << window.error().message;
    if (!window) return nullptr;
    EXPECT_TRUE(testing::pump_until([&] { return loaded_.contains(label); })) << label << " did not load";
    return *window;
  }

  std::unique_ptr<Shell> shell_;
  std::set<std::string> loaded_;
};

TEST_F(WebProcessGroupTest, TheGroupsProcessServesItsViewsAloneAndEndsALingerAfterTheLastClosed) {
  auto shared = open("shared", "");
  ASSERT_TRUE(shared);
  const std::set<pid_t> before = web_processes();
  ASSERT_FALSE(before.empty());

  auto first = open("first", "windows");
  auto second = open("second", "windows");
  ASSERT_TRUE(first && second);
  const std::set<pid_t> with_group = web_processes();
  ASSERT_EQ(with_group.size(), before.size() + 1) << "the group's two views share one process of their own";
  EXPECT_TRUE(std::includes(with_group.begin(), with_group.end(), before.begin(), before.end()));

  first->close();
  second->close();
  testing::pump_for(kLinger / 2);
  auto reopened = open("reopened", "windows");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(web_processes(), with_group) << "a window opened within the linger reuses the group's process";

  // Closed as the user closes it, the shell's table holding the window's last reference.
  GtkWidget* last = reopened->gtk_window();
  reopened.reset();
  const auto closed = std::chrono::steady_clock::now();
  gtk_window_close(GTK_WINDOW(last));
  EXPECT_TRUE(testing::pump_until([&] { return web_processes() == before; }, kLinger + 15s))
      << "the group's process did not end";
  EXPECT_GE(std::chrono::steady_clock::now() - closed, kLinger) << "the group's process ended before the linger";
  EXPECT_FALSE(shared->is_closed());
  EXPECT_EQ(web_processes(), before);
}

}  // namespace
}  // namespace zanvel::shell
