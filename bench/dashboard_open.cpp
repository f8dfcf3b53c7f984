// How fast the dashboard opens and switches pages: the real window from its opener to the page's
// "dashboard-ready" on home, and each page switch by "dashboard-navigate" to that page's
// "dashboard-ready", all over the demo data, beside the floor of the page framework: the same page
// entry, stylesheet and window with the dashboard's view mounting one empty element that reports
// "dashboard-ready" two frames after its open and after each navigation (ui/dashboard-floor,
// served beside the app's files). Cold opens are each the first in a new web process (a throwaway
// bare window starts it, so that no figure carries its start), the dashboard's and the floor's in
// turn; warm opens and switches alternate with the floor's in one process, a bare window's first
// load of a small page beside them; each warm open goes through the pages three times. Each window
// is made 1 s after the last one closed.
// Goals, over the medians of the rounds (of all the switches to a page, for a switch): open cold
// and open warm at most 1.5x the floor's; the slowest page's switch at most 1x the floor's switch
// to it (its two frames). Each figure over the bare load is printed beside. Exits 1 when a goal is
// missed.
// Run under a display: scripts/with-display.sh build/bench/dashboard_open [rounds]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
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
#include "bench/ink_bench_page.h"
#include "bench/verdict.h"
#include "bench/webkit_page.h"
#include "build_paths.h"
#include "core/account/open_account.h"
#include "core/provider/load.h"
#include "core/settings/settings_store.h"
#include "ui/embed/embedded_files.h"

namespace {

using namespace std::chrono_literals;
using namespace zanvel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kBareScheme = "benchbare";
constexpr std::string_view kFloorFolder = "dashboard-floor";
constexpr auto kReadyLimit = 30s;
constexpr auto kSettle = 1000ms;
constexpr int kRounds = 9;
// Switches are short beside the opens and the settling around them: each open goes through the
// pages this many times, which steadies the switch medians.
constexpr int kSwitchPasses = 3;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

constexpr std::string_view kBarePage =
    "<!doctype html><html><head><title>Bare</title></head>"
    "<body><h1>Bare page</h1><p>One heading and one paragraph.</p></body></html>";

shell::SchemeHandler bare_page() {
  return [](std::string_view) -> std::expected<shell::SchemeResponse, shell::ShellError> {
    return shell::SchemeResponse{"text/html", std::string(kBarePage), {}};
  };
}

shell::WindowSettings bare_window() {
  shell::WindowSettings settings;
  settings.label = "bare";
  settings.title = "Bare";
  settings.url = fmt::format("{}://localhost/index.html", kBareScheme);
  settings.size = {920, 700};
  return settings;
}

// The floor's files are its page, stylesheets and scripts.
std::string mime_type_of(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".html") return "text/html";
  if (extension == ".css") return "text/css";
  return "text/javascript";
}

// The app's embedded files, and the floor's page and assets under dashboard-floor/: one origin,
// so that the floor's page has the shell's bridge as the dashboard's has. None when a file of
// either is missing or broken.
std::optional<std::map<std::string, shell::Asset, std::less<>>> served_files() {
  std::map<std::string, shell::Asset, std::less<>> files;
  for (const ui::EmbeddedFile& file : ui::embedded_files()) {
    auto plain = ui::decompress(file);
    if (!plain) return std::nullopt;
    files.emplace(std::string(file.path.substr(1)), shell::Asset{std::string(file.mime_type), std::move(*plain)});
  }
  const fs::path floor = ZANVEL_DASHBOARD_FLOOR_DIST;
  std::error_code error;
  std::vector<fs::path> floor_files{floor / "index.html"};
  for (const auto& entry : fs::directory_iterator(floor / "assets", error)) floor_files.push_back(entry.path());
  if (error || !fs::exists(floor_files.front())) return std::nullopt;
  for (const fs::path& path : floor_files) {
    const std::string key = fmt::format("{}/{}", kFloorFolder, path.lexically_relative(floor).generic_string());
    files[key] = {mime_type_of(path), bench::read_text_file(path.string())};
  }
  return files;
}

// The floor opened as open_dashboard opens the dashboard: in the dashboard's window, shown once
// its page has loaded.
void open_floor(shell::Shell& app) {
  shell::WindowSettings settings = dashboard::dashboard_window_settings(std::nullopt);
  settings.url = shell::page_url(fmt::format("{}/{}", kFloorFolder, dashboard::dashboard_page_address(std::nullopt)));
  settings.visible = false;
  settings.realized_while_hidden = false;
  auto built = app.create_window(std::move(settings));
  if (!built) return;
  windows::set_window_icon(**built);
  windows::show_once_loaded(*built);
}

enum class View { Dashboard, Floor };

// The ready reports of the dashboard's pages, in arrival order.
struct ReadyLog {
  std::vector<std::string> pages;
  bool has(const std::string& page, std::size_t from) const {
    return std::find(pages.begin() + static_cast<std::ptrdiff_t>(std::min(from, pages.size())), pages.end(), page) !=
           pages.end();
  }
};

// One shell of the app with the dashboard's commands and state, the bare page's scheme and a log
// of the ready reports; each has a web context, and so a web process, of its own.
struct BenchApp {
  std::map<std::string, shell::Asset, std::less<>> files;
  std::shared_ptr<commands::Dispatcher> dispatcher;
  std::shared_ptr<dashboard::DashboardState> dashboard;
  ReadyLog* ready = nullptr;

  std::unique_ptr<shell::Shell> make() const {
    auto record = context::build_context();
    if (!record) return nullptr;
    record->assets = shell::AssetTable(files, record->served_policy);
    auto app = shell::Shell::create(context::shell_config(std::move(*record), commands::invoke_handler(dispatcher)));
    if (!app || !(*app)->register_scheme(kBareScheme, bare_page())) return nullptr;
    dispatcher->attach_app(**app);
    (*app)->states().manage(dashboard);
    (*app)->listen("dashboard-ready", {"*"}, [log = ready](const shell::PageEvent& event) {
      log->pages.push_back(selftest::dashboard_shot::ready_page(event.payload));
    });
    return std::move(*app);
  }
};

class Bench {
 public:
  Bench(shell::Shell& app, ReadyLog& ready) : app_(app), ready_(ready) {}

  // Window made to first load finished, in milliseconds; negative when it did not load.
  double bare_load() {
    settle();
    const auto start = Clock::now();
    auto window = app_.create_window(bare_window());
    if (!window) return -1;
    bench::LoadWatch load(**window);
    const bool loaded = load.wait();
    const double took = ms_since(start);
    bench::close_and_wait(app_, *window);
    return loaded ? took : -1;
  }

  // The opener to home's ready report; the window stays open.
  double open(View view) {
    settle();
    const std::size_t from = ready_.pages.size();
    const auto start = Clock::now();
    if (view == View::Dashboard) dashboard::open_dashboard(app_);
    else open_floor(app_);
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

  void close() {
    if (auto window = app_.window(windows::kDashboardLabel)) bench::close_and_wait(app_, window);
  }

 private:
  // A closed window's page is torn down in the web process after the close: each measure starts
  // once that is over.
  static void settle() { shell::testing::pump_for(kSettle); }

  shell::Shell& app_;
  ReadyLog& ready_;
};

// One view's figures: its opens, and its switches by page, one a round.
struct ViewFigures {
  std::vector<double> cold;
  std::vector<double> warm;
  std::map<std::string, std::vector<double>> switches;
};

// Opens `view`, switches it to every page but home in turn, kSwitchPasses times, and closes it.
void open_and_switch(Bench& bench, View view, ViewFigures& figures) {
  figures.warm.push_back(bench.open(view));
  for (int pass = 0; pass < kSwitchPasses; ++pass) {
    for (std::size_t i = 1; i < selftest::dashboard_shot::kAllPages.size(); ++i) {
      const std::string page(selftest::dashboard_shot::kAllPages[i]);
      figures.switches[page].push_back(bench.switch_to(page));
    }
  }
  bench.close();
}

// Each round, the dashboard's and the floor's first open in a web process of its own, in turn.
bool take_cold(const BenchApp& maker, ReadyLog& ready, int rounds, ViewFigures& dashboard, ViewFigures& floor) {
  for (int round = 0; round < rounds; ++round) {
    for (View view : round % 2 == 0 ? std::vector{View::Dashboard, View::Floor} : std::vector{View::Floor, View::Dashboard}) {
      auto app = maker.make();
      if (!app) return false;
      Bench bench(*app, ready);
      (void)bench.bare_load();  // starts the web process
      (view == View::Dashboard ? dashboard : floor).cold.push_back(bench.open(view));
      bench.close();
    }
  }
  return true;
}

// In one web process, after a first open of each: each round the dashboard, the floor and the
// bare load, in an order that turns by one each round.
bool take_warm(const BenchApp& maker, ReadyLog& ready, int rounds, ViewFigures& dashboard, ViewFigures& floor,
               std::vector<double>& bare) {
  auto app = maker.make();
  if (!app) return false;
  Bench bench(*app, ready);
  (void)bench.bare_load();
  ViewFigures first;
  open_and_switch(bench, View::Dashboard, first);
  open_and_switch(bench, View::Floor, first);
  (void)bench::alternating_rounds(rounds, {[&] { open_and_switch(bench, View::Dashboard, dashboard); },
                                           [&] { open_and_switch(bench, View::Floor, floor); },
                                           [&] { bare.push_back(bench.bare_load()); }});
  return true;
}

std::expected<std::shared_ptr<dashboard::DashboardState>, std::string> demo_state(const std::filesystem::path& home,
                                                                                runtime::Runtime& runtime) {
  auto settings = settings::SettingsStore::open(home, {});
  if (!settings) return std::unexpected(std::string("settings store"));
  auto account = account::open_account(home, *settings, runtime.executor(), account::TestMode::Off);
  if (!account) return std::unexpected(account.error().message());
  auto provider = provider::settings::load(home, {.executor = runtime.executor(), .account = *account, .secrets = nullptr});
  if (!provider) return std::unexpected(provider.error());
  auto dash = dashboard::build_dashboard_state(
      {.home = home,
       .settings = *settings,
       .account = *account,
       .provider = *provider,
       .runtime = &runtime,
       .secrets = nullptr,
       .issue_confirmer = {}});
  if (dash) selftest::demo::seed_demo_data(**dash);
  return dash;
}

// The median of a figure's rounds, with where it lies (bench::median_spread).
void print_figure(std::string_view figure, const std::vector<double>& rounds) {
  const bench::MedianSpread spread = bench::median_spread(rounds);
  fmt::print("  {:<44} {:8.1f} ms (95 % within {:.1f} to {:.1f})\n", std::string(figure) + ":", spread.median, spread.low,
             spread.high);
}

// A figure over the bare load, on a line of its own below the goal's (no goal of its own).
void print_beside(std::string_view figure, double ratio) {
  fmt::print("  {:<50} {:>10.3f}x   (shown, no goal)\n", figure, ratio);
}

bool all_ran(const std::vector<double>& samples) {
  return std::ranges::none_of(samples, [](double ms) { return ms < 0; });
}

bool all_ran(const ViewFigures& figures) {
  bool ran = all_ran(figures.cold) && all_ran(figures.warm);
  for (const auto& [page, samples] : figures.switches) ran = ran && all_ran(samples);
  return ran;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
  char scratch[] = "/tmp/zanvel-dashboard-open-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  ::setenv("ZANVEL_HOME", scratch, 1);
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "dashboard open: no display\n");
    return 2;
  }
  auto runtime = runtime::Runtime::create({});
  if (!runtime) return 2;
  auto dash = demo_state(scratch, **runtime);
  if (!dash) {
    std::fprintf(stderr, "dashboard open: no dashboard state: %s\n", dash.error().c_str());
    return 2;
  }
  auto files = served_files();
  if (!files) {
    std::fprintf(stderr, "dashboard open: no built floor page in %s\n", ZANVEL_DASHBOARD_FLOOR_DIST);
    return 2;
  }
  auto table = std::make_shared<commands::CommandTable>();
  dashboard::add_dashboard_commands(*table);
  ReadyLog ready;
  const BenchApp maker{std::move(*files),
                       std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{nullptr, nullptr, runtime->get()}),
                       *dash, &ready};
  ViewFigures dashboard, floor;
  std::vector<double> bare;
  const bool made = take_cold(maker, ready, rounds, dashboard, floor) && take_warm(maker, ready, rounds, dashboard, floor, bare);
  if (!made || !all_ran(dashboard) || !all_ran(floor) || !all_ran(bare)) {
    std::fprintf(stderr, "dashboard open: a window did not load or a page never reported ready\n");
    return 2;
  }

  const double bare_ms = bench::median(bare);
  fmt::print("dashboard open and page switches beside the floor (one empty element), {} rounds (medians)\n", rounds);
  print_figure("bare window, load", bare);
  print_figure("floor, first open", floor.cold);
  print_figure("floor, open", floor.warm);
  print_figure("dashboard, first open", dashboard.cold);
  print_figure("dashboard, open", dashboard.warm);
  std::string slowest;
  double slowest_ms = -1;
  for (const auto& [page, samples] : dashboard.switches) {
    const double ms = bench::median(samples);
    print_figure(fmt::format("switch to {} (floor {:.1f} ms)", page, bench::median(floor.switches[page])), samples);
    if (ms > slowest_ms) {
      slowest_ms = ms;
      slowest = page;
    }
  }
  bench::Verdicts verdicts;
  verdicts.ratio_at_most("dashboard open cold / floor's", bench::median(dashboard.cold), bench::median(floor.cold), 1.5,
                         " ms");
  print_beside("open cold / bare load", bench::median(dashboard.cold) / bare_ms);
  verdicts.ratio_at_most("dashboard open warm / floor's", bench::median(dashboard.warm), bench::median(floor.warm), 1.5,
                         " ms");
  print_beside("open warm / bare load", bench::median(dashboard.warm) / bare_ms);
  print_beside("floor's open warm / bare load", bench::median(floor.warm) / bare_ms);
  verdicts.ratio_at_most(fmt::format("slowest switch ({}) / floor's two frames", slowest), slowest_ms,
                         bench::median(floor.switches[slowest]), 1.0, " ms");
  print_beside(fmt::format("slowest switch ({}) / bare load", slowest), slowest_ms / bare_ms);
  (*runtime)->shutdown();
  return verdicts.exit_code();
}
