// How fast the dashboard opens and switches pages: the real window from its opener to the page's
// "dashboard-ready" on home (the first open of the run, then reopened), and each page switch by
// "dashboard-navigate" to that page's "dashboard-ready", all over the demo data, beside a bare
// WebKitGTK window's first load of a small page in the same web context and run. A throwaway
// bare window starts the web process first, so neither cold figure carries its start; each
// window is made 1 s after the last one closed.
// Goals: open cold and warm at most 1.5x the bare load (cold beside the bare page's first load,
// warm beside its median), the slowest page's median switch at most 1x. Exits 1 when a goal is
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

shell::SchemeHandler bare_page() {
  return [](std::string_view) -> std::expected<shell::SchemeResponse, shell::ShellError> {
    return shell::SchemeResponse{"text/html",
                                 "<!doctype html><html><head><title>Bare</title></head><body>"
                                 "<h1>Bare page</h1><p>One heading and one paragraph.</p></body></html>",
                                 {}};
  };
}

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
    shell::WindowSettings settings;
    settings.label = "bare";
    settings.title = "Bare";
    settings.url = std::string(kBareScheme) + "://localhost/index.html";
    settings.size = {920, 700};
    const auto start = Clock::now();
    auto window = app_.create_window(settings);
    if (!window) return -1;
    bench::LoadWatch load(**window);
    const bool loaded = load.wait();
    const double took = ms_since(start);
    bench::close_and_wait(app_, *window);
    return loaded ? took : -1;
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
  std::vector<double> bare, open;
  std::map<std::string, std::vector<double>> switches;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) bare.push_back(bench.bare_load());
    open.push_back(bench.open_dashboard());
    for (std::size_t i = 1; i < selftest::dashboard_shot::kAllPages.size(); ++i) {
      const std::string page(selftest::dashboard_shot::kAllPages[i]);
      switches[page].push_back(bench.switch_to(page));
    }
    bench.close_dashboard();
    if (round % 2 == 1) bare.push_back(bench.bare_load());
  }
  bool ran = bare_cold >= 0 && open_cold >= 0 && all_ran(bare) && all_ran(open);
  for (const auto& [page, samples] : switches) ran = ran && all_ran(samples);
  if (!ran) {
    std::fprintf(stderr, "dashboard open: a window did not load or a page never reported ready\n");
    return 2;
  }

  const double bare_ms = bench::median(bare);
  fmt::print("dashboard open and page switches, {} rounds (medians)\n", rounds);
  fmt::print("  bare window, first load:        {:8.1f} ms\n", bare_cold);
  fmt::print("  bare window, load:              {:8.1f} ms\n", bare_ms);
  fmt::print("  dashboard, first open:          {:8.1f} ms\n", open_cold);
  fmt::print("  dashboard, open:                {:8.1f} ms\n", bench::median(open));
  std::string slowest;
  double slowest_ms = 0;
  for (const auto& [page, samples] : switches) {
    const double ms = bench::median(samples);
    fmt::print("  switch to {:<14}        {:8.1f} ms\n", page + ":", ms);
    if (ms > slowest_ms) {
      slowest_ms = ms;
      slowest = page;
    }
  }
  bench::Verdicts verdicts;
  verdicts.at_most("dashboard open cold / bare first load", open_cold / bare_cold, 1.5);
  verdicts.at_most("dashboard open warm / bare load", bench::median(open) / bare_ms, 1.5);
  verdicts.at_most(fmt::format("slowest page switch ({}) / bare load", slowest), slowest_ms / bare_ms, 1.0);
  app->reset();
  (*runtime)->shutdown();
  return verdicts.exit_code();
}
