// The idle chat window's cost: the real chat window open and idle (its composer focused) beside a
// bare WebKitGTK window that shows a static page, in one run; the CPU of each one's web process
// over 30 s as a share of one core. Goal: the chat window at most 1.5x the bare window and under
// 1 % of one core. For scale it also shows a bare window drawn as the app's views are, whose one
// small canvas blinks as often and as long as the idle face does: what the blinks alone cost.
// Run under a display: scripts/with-display.sh build/bench/chat_idle [seconds]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app/chat_window/chat_app_for_tests.h"
#include "app/chat_window/shot_page_for_tests.h"
#include "bench/child_processes.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

using namespace std::chrono_literals;
using namespace zanvel;

constexpr const char* kStaticPage =
    "<!doctype html><html><body style=\"background:#111216;color:#ddd;font:14px sans-serif\">"
    "<h1>A static page</h1><p>Nothing here moves.</p></body></html>";

// One eye on a 42 px canvas that shuts and opens over ten animation frames (0.16 s), once every
// 3.85 s: the mean gap of the face's blinks.
constexpr const char* kBlinkingPage =
    "<!doctype html><html><body style=\"background:#111216;color:#ddd;font:14px sans-serif\">"
    "<h1>A blinking page</h1><canvas id=eye width=42 height=42></canvas><script>"
    "const eye = document.getElementById('eye').getContext('2d');"
    "let frame = 0;"
    "function draw() {"
    "  eye.clearRect(0, 0, 42, 42); eye.fillStyle = '#fff'; eye.beginPath();"
    "  eye.ellipse(21, 21, 10, 14 * (1 - Math.sin(Math.PI * frame / 10)) + 0.5, 0, 0, 2 * Math.PI); eye.fill();"
    "  if (++frame <= 10) requestAnimationFrame(draw);"
    "  else { frame = 0; setTimeout(() => requestAnimationFrame(draw), 3850); }"
    "}"
    "requestAnimationFrame(draw);"
    "</script></body></html>";

// The web processes this process started, by process id.
std::set<int> web_processes() {
  std::set<int> found;
  for (const auto& child : bench::child_processes(::getpid())) {
    if (child.name.starts_with("WebKitWebProces")) found.insert(child.pid);
  }
  return found;
}

// User plus system CPU time of `pid` so far, in clock ticks.
long long cpu_ticks(int pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int index = 3; rest >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return utime + stime;
}

std::optional<int> one_new(const std::set<int>& before, const std::set<int>& after) {
  for (int pid : after) {
    if (!before.contains(pid)) return pid;
  }
  return std::nullopt;
}

// The web process started after `before`, waited for up to 5 s.
std::optional<int> await_new(const std::set<int>& before) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  auto found = one_new(before, web_processes());
  while (!found && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    found = one_new(before, web_processes());
  }
  return found;
}

// A bare web view showing `html`; with `drawn_like`, drawn with that view's acceleration policy.
bool open_bare_window(const selftest::AppHandle& app, const char* html, WebKitWebView* drawn_like = nullptr) {
  auto opened = selftest::on_main_thread<bool>(app, "schedule bare", "receive bare", [html, drawn_like](shell::Shell&) -> selftest::TaskReply<bool> {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 820, 640);
    gtk_window_set_title(GTK_WINDOW(window), "Bare WebKitGTK window");
    GtkWidget* view = webkit_web_view_new();
    if (drawn_like != nullptr) {
      const auto policy = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(drawn_like));
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), policy);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "about:blank");
    gtk_widget_show_all(window);
    return true;
  });
  return opened && *opened;
}

double cpu_share(long long ticks, double seconds) {
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
}

bool composer_focused(const chat_window::shot_page::Page& page) {
  constexpr const char* kFocused =
      R"JS(document.hasFocus() && document.activeElement === document.querySelector(".chat-composer-input") ? "yes" : "no")JS";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (page.evaluate(kFocused) == chat_window::shot_page::detail::Outcome("yes")) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool measure(const selftest::AppHandle& app, std::chrono::seconds span) {
  const std::set<int> none = web_processes();
  if (!open_bare_window(app, kStaticPage)) return false;
  std::this_thread::sleep_for(3s);
  const std::set<int> with_bare = web_processes();
  const auto bare = one_new(none, with_bare);
  auto window = chat_window::testing::open_chat_window(app);
  if (!bare || !window) {
    std::fprintf(stderr, "chat idle: the windows did not open\n");
    return false;
  }
  chat_window::shot_page::Page page(app, *window);
  if (!page.watch(30s, [](const auto& state) { return state.composer; }).held) {
    std::fprintf(stderr, "chat idle: the chat window never showed its composer\n");
    return false;
  }
  const std::set<int> with_chat = web_processes();
  const auto chat = one_new(with_bare, with_chat);
  if (!chat) {
    std::fprintf(stderr, "chat idle: no web process of the chat window\n");
    return false;
  }
  const auto blinking = open_bare_window(app, kBlinkingPage, (*window)->web_view()) ? await_new(with_chat) : std::nullopt;
  if (!blinking) {
    std::fprintf(stderr, "chat idle: the blinking window did not open\n");
    return false;
  }
  // The chat window on top again, its composer focused.
  auto raised = selftest::on_main_thread<bool>(app, "schedule raise", "receive raise", [chat_window = *window](shell::Shell&) -> selftest::TaskReply<bool> {
    gtk_window_present(GTK_WINDOW(chat_window->gtk_window()));
    return true;
  });
  if (!raised || !composer_focused(page)) {
    std::fprintf(stderr, "chat idle: the chat window did not take the focus back\n");
    return false;
  }
  // Let the pages finish loading and the face settle before the measured span.
  std::this_thread::sleep_for(5s);
  const long long bare_start = cpu_ticks(*bare);
  const long long chat_start = cpu_ticks(*chat);
  const long long blinking_start = cpu_ticks(*blinking);
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double bare_share = cpu_share(cpu_ticks(*bare) - bare_start, seconds);
  const double chat_share = cpu_share(cpu_ticks(*chat) - chat_start, seconds);
  const double blinking_share = cpu_share(cpu_ticks(*blinking) - blinking_start, seconds);
  std::printf("idle for %.1f s, CPU as a share of one core (clock tick %.0f ms)\n", seconds, 1000.0 / tick);
  std::printf("  bare WebKitGTK window, static page: %6.2f %%\n", bare_share);
  std::printf("  chat window:                       %6.2f %%\n", chat_share);
  std::printf("  for scale, a bare window drawn as the chat window is, one canvas blinking as the face does: %6.2f %%\n",
              blinking_share);
  const bool under = chat_share < 1.0;
  const bool near_bare = chat_share <= 1.5 * bare_share || chat_share <= 100.0 / tick / seconds;
  std::printf("goal (at most 1.5x the bare window, within one clock tick, and under 1 %%): %s\n",
              under && near_bare ? "met" : "missed");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const long span = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 30;
  char scratch[] = "/tmp/zanvel-chat-idle-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("HOME", scratch, 1);
  ::setenv("ZANVEL_HOME", (std::string(scratch) + "/zanvel").c_str(), 1);
  auto runtime = runtime::Runtime::create();
  if (!runtime) return 2;
  // The window stays idle: no request reaches the model.
  chat_window::testing::StreamingModel model(**runtime, {}, 0ms);
  const bool measured = chat_window::testing::run_chat_app(
      "chat idle", **runtime, model.base(), [span](const selftest::AppHandle& app) { return measure(app, std::chrono::seconds(span)); });
  std::fflush(nullptr);
  std::_Exit(measured ? 0 : 1);
}
