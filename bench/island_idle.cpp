// The idle assistant's island beside a bare program, in one run: this process with its island
// window open (the real page) and, as a child, a bare program with one GTK window and one
// WebKitGTK view on a static page. Each side's PSS with its web processes, and each side's CPU
// time over the span as a share of wall time. Goals: the island at most 1.3x the bare PSS, and
// its CPU at most 3 % of wall time.
// Run under a display: scripts/with-display.sh build/bench/island_idle [seconds]
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/commands/dispatch.h"
#include "app/context/context.h"
#include "app/island/island_window.h"
#include "app/island/live_state.h"
#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "bench/child_processes.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

using namespace std::chrono_literals;
using namespace zanvel;

struct Usage {
  double pss_mb = 0;
  long long cpu_ticks = 0;
};

Usage usage_of(int pid) {
  Usage usage;
  std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("Pss:")) usage.pss_mb = std::stod(line.substr(4)) / 1024.0;
  }
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int index = 3; rest >> field; ++index) {
    if (index == 14 || index == 15) usage.cpu_ticks += std::stoll(field);
    if (index == 15) break;
  }
  return usage;
}

// Runs the GTK main loop for `span`, sleeping while idle as the app does.
void run_loop_for(std::chrono::milliseconds span) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(static_cast<guint>(span.count()), +[](gpointer data) {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// The process and every descendant (its web processes), leaving out the tree of `apart`.
Usage tree_usage(int root, int apart = 0) {
  Usage total = usage_of(root);
  for (const auto& child : bench::child_processes(root)) {
    if (child.pid == apart) continue;
    const Usage part = tree_usage(child.pid, apart);
    total.pss_mb += part.pss_mb;
    total.cpu_ticks += part.cpu_ticks;
  }
  return total;
}

// Each process of the tree with its PSS, to show where the memory goes.
void print_tree(int root, int apart, const std::string& name, int depth) {
  std::printf("    %*s%-16s pid %-7d PSS %7.1f MB\n", 2 * depth, "", name.c_str(), root, usage_of(root).pss_mb);
  for (const auto& child : bench::child_processes(root)) {
    if (child.pid != apart) print_tree(child.pid, apart, child.name, depth + 1);
  }
}

int run_bare() {
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 720, 680);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><body><p>A bare page.</p></body>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare") return run_bare();
  const long span = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 30;
  char scratch[] = "/tmp/zanvel-island-idle-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("ZANVEL_HOME", scratch, 1);
  const pid_t bare = ::fork();
  if (bare == 0) {
    ::execl("/proc/self/exe", argv[0], "--bare", static_cast<char*>(nullptr));
    std::_Exit(2);
  }
  if (!shell::init_main_loop()) return 2;
  auto record = context::build_context();
  if (!record) return 2;
  auto dispatcher = std::make_shared<commands::Dispatcher>(commands::build_command_table(), commands::CoreHandles{});
  auto app = shell::Shell::create(context::shell_config(std::move(*record), commands::invoke_handler(dispatcher)));
  if (!app) return 2;
  dispatcher->attach_app(**app);
  island::manage_live_state(**app, island::LiveAppState::for_shell(**app, island::AppState{}));
  if (!island::open_island_window(**app)) {
    std::fprintf(stderr, "island idle: the island did not open\n");
    return 1;
  }
  // Let both pages load and settle before the measured span.
  run_loop_for(8s);
  // The bare program is this process's child too; it is measured on its own.
  const Usage island_start = tree_usage(::getpid(), bare);
  const Usage bare_start = tree_usage(bare);
  const auto started = std::chrono::steady_clock::now();
  run_loop_for(std::chrono::seconds(span));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const Usage island_end = tree_usage(::getpid(), bare);
  const Usage bare_end = tree_usage(bare);
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const auto share = [&](const Usage& a, const Usage& b) {
    return 100.0 * static_cast<double>(b.cpu_ticks - a.cpu_ticks) / tick / seconds;
  };
  std::printf("idle for %.1f s\n", seconds);
  std::printf("  bare program (GTK window + WebKitGTK view): PSS %7.1f MB, CPU %5.2f %% of wall time\n",
              bare_end.pss_mb, share(bare_start, bare_end));
  std::printf("  assistant with its island:                  PSS %7.1f MB, CPU %5.2f %% of wall time\n",
              island_end.pss_mb, share(island_start, island_end));
  print_tree(::getpid(), bare, "assistant", 0);
  print_tree(bare, 0, "bare", 0);
  const bool met = island_end.pss_mb <= 1.3 * bare_end.pss_mb && share(island_start, island_end) <= 3.0;
  std::printf("goal (PSS at most 1.3x the bare program, CPU at most 3 %%): %s\n", met ? "met" : "missed");
  ::kill(bare, SIGTERM);
  ::waitpid(bare, nullptr, 0);
  std::fflush(nullptr);
  std::_Exit(0);
}
