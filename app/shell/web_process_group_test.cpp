// The views of a web process group share a process apart from the shared one; it ends when their
// last view closes, the shared process untouched, and a window of the group opened again starts
// a new one. Skipped when no X11 display is available.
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

// A web process ends within this long of its last view's close.
constexpr auto kProcessEnd = 10s;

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

TEST_F(WebProcessGroupTest, TheGroupsProcessServesItsViewsAloneAndEndsWithTheLastClosed) {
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
  testing::pump_for(500ms);
  EXPECT_EQ(web_processes(), with_group) << "the group's process ended while a view of it was open";

  // Closed as the user closes it, the shell's table holding the window's last reference.
  GtkWidget* last = second->gtk_window();
  second.reset();
  gtk_window_close(GTK_WINDOW(last));
  EXPECT_TRUE(testing::pump_until([&] { return web_processes() == before; }, kProcessEnd))
      << "the group's process did not end with its last view";
  EXPECT_FALSE(shared->is_closed());

  auto reopened = open("reopened", "windows");
  ASSERT_TRUE(reopened);
  const std::set<pid_t> again = web_processes();
  EXPECT_EQ(again.size(), before.size() + 1) << "a window of the group opened again has a process of the group";
  EXPECT_FALSE(std::includes(with_group.begin(), with_group.end(), again.begin(), again.end()))
      << "the ended process came back";
}

}  // namespace
}  // namespace zanvel::shell
