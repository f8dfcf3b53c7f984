// The restart's reaping of child processes: ended children of any kind are reaped, web view
// processes that do not end are killed and reaped, other running children are left alone; and
// the real web view processes of a closed shell leave neither a process nor a zombie behind.
#include "app/startup/child_reaper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/windows/windows.h"

namespace zanvel::app {
namespace {

using namespace std::chrono_literals;

enum class Child { ExitsAtOnce, RunsOn };

// A forked child under `name` that ends at once or runs until killed, deaf to SIGTERM.
pid_t start_child(const char* name, Child kind) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_NAME, name);
    ::signal(SIGTERM, SIG_IGN);
    if (kind == Child::ExitsAtOnce) ::_exit(0);
    while (true) ::pause();
  }
  return pid;
}

// True while `pid` is a child of this process, running or ended and not yet reaped.
bool is_child(pid_t pid) {
  const auto children = child_processes();
  return std::any_of(children.begin(), children.end(), [pid](const ChildProcess& c) { return c.pid == pid; });
}

TEST(ChildReaper, EndedChildrenAreReapedStuckWebProcessesKilledOthersLeft) {
  const pid_t ended = start_child("helper", Child::ExitsAtOnce);
  const pid_t stuck_web = start_child("WebKitWebProces", Child::RunsOn);
  const pid_t other = start_child("companion", Child::RunsOn);
  ASSERT_GT(ended, 0);
  ASSERT_GT(stuck_web, 0);
  ASSERT_GT(other, 0);
  // The ended one is a zombie until someone waits for it.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0);

  const auto children = child_processes();
  auto named = [&](pid_t pid) {
    auto it = std::find_if(children.begin(), children.end(), [pid](const ChildProcess& c) { return c.pid == pid; });
    return it == children.end() ? std::string("(none)") : it->name;
  };
  EXPECT_EQ(named(stuck_web), "WebKitWebProces");
  EXPECT_EQ(named(other), "companion");
  EXPECT_TRUE(is_web_view_process({0, "WebKitNetworkPr"}));
  EXPECT_FALSE(is_web_view_process({0, "companion"}));

  reap_children_for_restart(200ms);
  EXPECT_FALSE(is_child(ended));
  EXPECT_FALSE(is_child(stuck_web));
  EXPECT_TRUE(is_child(other));
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

// Web view processes among the children, running or ended and not yet reaped.
long web_children() {
  const auto children = child_processes();
  return std::count_if(children.begin(), children.end(), is_web_view_process);
}

TEST(ChildReaper, AClosedShellLeavesNoWebProcessBehind) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  {
    auto record = context::build_context();
    ASSERT_TRUE(record);
    auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
    ASSERT_TRUE(built);
    auto app = std::move(*built);
    auto window = app->create_window(windows::chat_window_settings());
    ASSERT_TRUE(window);
    ASSERT_TRUE(shell::testing::pump_until([&] { return web_children() >= 2; })) << "no web and network process";
    ASSERT_TRUE((*window)->close());
  }
  // Right away, as the restart does it: no time for the main loop's own child watch.
  reap_children_for_restart(3s);
  EXPECT_EQ(web_children(), 0);
}

}  // namespace
}  // namespace zanvel::app
