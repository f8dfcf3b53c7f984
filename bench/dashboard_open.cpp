// How fast the dashboard opens and switches pages: the real window from its opener to the page's
// "dashboard-ready" on home (the first open of the run, then reopened), and each page switch by
// "dashboard-navigate" to that page's "dashboard-ready", all over the demo data, beside a bare
// WebKitGTK window's first load of a small page in the same web context and run. A throwaway
// bare window starts the web process first, so neither cold figure carries its start; each
// window is made 1 s after the last one closed.
// Each figure is set beside the floor that "dashboard-ready" sets, since it goes out only two
// animation frames after the last command: a bare window whose page, once loaded, waits two frames
// and then changes its title (timed from the window's creation; its first one made after the
// dashboard's first open), and on that open window the bench's call into the page, by the route
// the dashboard's navigation event takes, that waits two frames and reports by its title.
// Goals: open cold at most 1.5x the bare window's first load and two frames, open warm at most
// 1.5x the bare load and two frames, the slowest page's median switch at most 1x the bare page's
// two frames; each figure over the bare load alone is printed beside. Exits 1 when a goal is
// missed.
// Run under a display: scripts/with-display.sh build/bench/dashboard_open [rounds]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/commands/dispatch.h"
#include "app/context/context.h"
#include "app/dashboard/dashboard_commands.h"
#include "app/dashboard/dashboard_state.h"
#include "app/dashboard/dashboard_window.h"
#include "app/selftest/dashboard_demo.h"
#include "app/selftest/dashboard_shot_plan.h"
#include "app/shell/main_loop.h"
#include "app/windows/windows.h"
#include "bench/verdict.h"
#include "bench/webkit_page.h"
#include "core/account/open_account.h"
#include "core/provider/load.h"
#include "core/settings/settings_store.h"

namespace {

using namespace std::chrono_literals;
using namespace zanvel;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kBareScheme = "benchbare";
constexpr auto kReadyLimit = 30s;
constexpr auto kSettle = 1000ms;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

constexpr std::string_view kBareBody = "<body><h1>Bare page</h1><p>One heading and one paragraph.</p></body></html>";
// The floor's page: once loaded, two frames, then its title tells the bench.
constexpr std::string_view kFramesPage = "frames.html";
constexpr std::string_view kFramesTitle = "Drawn";

std::string frames_head() {
  return fmt::format(
      "<!doctype html><html><head><title>Bare</title><script>addEventListener('load', () => "
      "requestAnimationFrame(() => requestAnimationFrame(() => {{ document.title = '{}'; }})));</script></head>",
      kFramesTitle);
}

shell::SchemeHandler bare_page() {
  return [](std::string_view path) -> std::expected<shell::SchemeResponse, shell::ShellError> {
    const std::string head =
        path.ends_with(kFramesPage) ? frames_head() : "<!doctype html><html><head><title>Bare</title></head>";
    return shell::SchemeResponse{"text/html", head + std::string(kBareBody), {}};
  };
}

shell::WindowSettings bare_window(std::string label, std::string_view page) {
  shell::WindowSettings settings;
  settings.label = std::move(label);
  settings.title = "Bare";
  settings.url = fmt::format("{}://localhost/{}", kBareScheme, page);
  settings.size = {920, 700};
  return settings;
}

// One bare window of the floor: made to its page's report after the load and two frames, then
// each call into the open page that waits two frames and reports; negative where none came.
struct FloorSample {
  double load_and_frames = -1;
  std::vector<double> two_frames;
};

// The ready reports of the dashboard's pages, in arrival order.
struct ReadyLog {
  std::vector<std::string> pages;
  bool has(const std::string& page, std::size_t from) const {
    return std::find(pages.begin() + static_cast<std::ptrdiff_t>(std::min(from, pages.size())), pages.end(), page) !=
           pages.end();
  }
};

class Bench {
 public:
  Bench(shell::Shell& app, ReadyLog& ready) : app_(app), ready_(ready) {}

  // Window made to first load finished, in milliseconds; negative when it did not load.
  double bare_load() {
    settle();
    const auto start = Clock::now();
    auto window = app_.create_window(bare_window("bare", "index.html"));
    if (!window) return -1;
    bench::LoadWatch load(**window);
    const bool loaded = load.wait();
    const double took = ms_since(start);
    bench::close_and_wait(app_, *window);
    return loaded ? took : -1;
  }

  FloorSample floor(std::size_t calls) {
    settle();
    const auto start = Clock::now();
    auto window = app_.create_window(bare_window("bare-frames", kFramesPage));
    if (!window) return {};
    bench::TitleWatch title(**window);
    FloorSample sample;
    if (title.wait_for(std::string(kFramesTitle), kReadyLimit)) sample.load_and_frames = ms_since(start);
    for (std::size_t call = 1; call <= calls; ++call) sample.two_frames.push_back(two_frames(**window, title, call));
    bench::close_and_wait(app_, *window);
    return sample;
  }

  // The opener to home's ready report; the window stays open.
  double open_dashboard() {
    settle();
    const std::size_t from = ready_.pages.size();
    const auto start = Clock::now();
    dashboard::open_dashboard(app_);
    const bool ready = shell::testing::pump_until([&] { return ready_.has("home", from); }, kReadyLimit);
    return ready ? ms_since(start) : -1;
  }

  double switch_to(const std::string& page) {
    auto window = app_.window(windows::kDashboardLabel);
    if (!window) return -1;
    const std::size_t from = ready_.pages.size();
    const auto start = Clock::now();
    if (!window->emit("dashboard-navigate", nlohmann::ordered_json(page))) return -1;
    const bool ready = shell::testing::pump_until([&] { return ready_.has(page, from); }, kReadyLimit);
    return ready ? ms_since(start) : -1;
  }

  void close_dashboard() {
    if (auto window = app_.window(windows::kDashboardLabel)) bench::close_and_wait(app_, window);
  }

 private:
  // Sent as the dashboard's navigation event is, a script run in the page; it reports by its title.
  static double two_frames(shell::Window& window, const bench::TitleWatch& title, std::size_t call) {
    const std::string report = fmt::format("frames {}", call);
    const auto start = Clock::now();
    const std::string script = fmt::format(
        "requestAnimationFrame(() => requestAnimationFrame(() => {{ document.title = '{}'; }}));", report);
    if (!window.run_script(script)) return -1;
    return title.wait_for(report, kReadyLimit) ? ms_since(start) : -1;
  }

  // A closed window's page is torn down in the web process after the close: each measure starts
  // once that is over.
  static void settle() { shell::testing::pump_for(kSettle); }

  shell::Shell& app_;
  ReadyLog& ready_;
};

std::expected<std::shared_ptr<dashboard::DashboardState>, std::string> demo_state(const std::filesystem::path& home,
                                                                                runtime::Runtime& runtime) {
  auto settings = settings::SettingsStore::open(home, {});
  if (!settings) return std::unexpected(std::string("settings store"));
  auto account = account::open_account(home, *settings, runtime.executor(), account::TestMode::Off);
  if (!account) return std::unexpected(account.error().message());
  auto provider = provider::settings::load(home, {.executor = runtime.executor(), .account = *account});
  if (!provider) return std::unexpected(provider.error());
  auto dash = dashboard::build_dashboard_state(
      {.home = home, .settings = *settings, .account = *account, .provider = *provider, .runtime = &runtime});
  if (dash) selftest::demo::seed_demo_data(**dash);
  return dash;
}

void print_figure(std::string_view figure, double ms) { fmt::print("  {:<40} {:8.1f} ms\n", std::string(figure) + ":", ms); }

// A goal's figure over its floor, on a line of its own below the goal's (no goal of its own).
void print_beside(std::string_view figure, double ratio) {
  fmt::print("  {:<50} {:>10.3f}x   (shown, no goal)\n", figure, ratio);
}

bool all_ran(const std::vector<double>& samples) {
  return std::ranges::none_of(samples, [](double ms) { return ms < 0; });
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char scratch[] = "/tmp/zanvel-dashboard-open-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("ZANVEL_HOME", scratch, 1);
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "dashboard open: no display\n");
    return 2;
  }
  auto runtime = runtime::Runtime::create({});
  auto record = context::build_context();
  if (!runtime || !record) return 2;
  auto dash = demo_state(scratch, **runtime);
  if (!dash) {
    std::fprintf(stderr, "dashboard open: no dashboard state: %s\n", dash.error().c_str());
    return 2;
  }
  auto table = std::make_shared<commands::CommandTable>();
  dashboard::add_dashboard_commands(*table);
  auto dispatcher = std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{nullptr, nullptr, runtime->get()});
  auto app = shell::Shell::create(context::shell_config(std::move(*record), commands::invoke_handler(dispatcher)));
  if (!app || !(*app)->register_scheme(kBareScheme, bare_page())) return 2;
  dispatcher->attach_app(**app);
  (*app)->states().manage(*dash);
  ReadyLog ready;
  (*app)->listen("dashboard-ready", {"*"},
                 [&](const shell::PageEvent& event) { ready.pages.push_back(selftest::dashboard_shot::ready_page(event.payload)); });

  Bench bench(**app, ready);
  (void)bench.bare_load();  // starts the web process
  const double bare_cold = bench.bare_load();
  const double open_cold = bench.open_dashboard();
  bench.close_dashboard();
  // After the cold open, so that its page's script and frames warm nothing of the open's.
  const double floor_cold = bench.floor(0).load_and_frames;
  const std::size_t switch_count = selftest::dashboard_shot::kAllPages.size() - 1;
  std::vector<double> bare, open, floor_load, floor_frames;
  auto take_bare_and_floor = [&] {
    bare.push_back(bench.bare_load());
    FloorSample floor = bench.floor(switch_count);
    floor_load.push_back(floor.load_and_frames);
    floor_frames.insert(floor_frames.end(), floor.two_frames.begin(), floor.two_frames.end());
  };
  std::map<std::string, std::vector<double>> switches;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) take_bare_and_floor();
    open.push_back(bench.open_dashboard());
    for (std::size_t i = 1; i <= switch_count; ++i) {
      const std::string page(selftest::dashboard_shot::kAllPages[i]);
      switches[page].push_back(bench.switch_to(page));
    }
    bench.close_dashboard();
    if (round % 2 == 1) take_bare_and_floor();
  }
  bool ran = bare_cold >= 0 && floor_cold >= 0 && open_cold >= 0 && all_ran(bare) && all_ran(open) &&
             all_ran(floor_load) && all_ran(floor_frames);
  for (const auto& [page, samples] : switches) ran = ran && all_ran(samples);
  if (!ran) {
    std::fprintf(stderr, "dashboard open: a window did not load or a page never reported ready\n");
    return 2;
  }

  const double bare_ms = bench::median(bare);
  const double floor_load_ms = bench::median(floor_load);
  const double floor_frames_ms = bench::median(floor_frames);
  fmt::print("dashboard open and page switches, {} rounds (medians)\n", rounds);
  print_figure("bare window, first load", bare_cold);
  print_figure("bare window, load", bare_ms);
  print_figure("bare window, first load and two frames", floor_cold);
  print_figure("bare window, load and two frames", floor_load_ms);
  print_figure("bare page, two frames", floor_frames_ms);
  print_figure("dashboard, first open", open_cold);
  print_figure("dashboard, open", bench::median(open));
  std::string slowest;
  double slowest_ms = 0;
  for (const auto& [page, samples] : switches) {
    const double ms = bench::median(samples);
    print_figure("switch to " + page, ms);
    if (ms > slowest_ms) {
      slowest_ms = ms;
      slowest = page;
    }
  }
  bench::Verdicts verdicts;
  verdicts.at_most("dashboard open cold / bare first load and two frames", open_cold / floor_cold, 1.5);
  print_beside("open cold / bare first load", open_cold / bare_cold);
  verdicts.at_most("dashboard open warm / bare load and two frames", bench::median(open) / floor_load_ms, 1.5);
  print_beside("open warm / bare load", bench::median(open) / bare_ms);
  verdicts.at_most(fmt::format("slowest switch ({}) / bare page, two frames", slowest), slowest_ms / floor_frames_ms,
                   1.0);
  print_beside(fmt::format("slowest switch ({}) / bare load", slowest), slowest_ms / bare_ms);
  app->reset();
  (*runtime)->shutdown();
  return verdicts.exit_code();
}
