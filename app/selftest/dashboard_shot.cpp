#include "app/selftest/dashboard_shot.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "app/dashboard/dashboard_window.h"
#include "app/selftest/dashboard_demo.h"
#include "app/selftest/dashboard_shot_capture.h"
#include "app/selftest/dashboard_shot_check.h"
#include "app/selftest/dashboard_shot_commands.h"
#include "app/selftest/dashboard_shot_cut.h"
#include "app/selftest/dashboard_shot_plan.h"
#include "app/selftest/dashboard_shot_store.h"
#include "app/selftest/launcher.h"
#include "app/selftest/main_thread_task.h"
#include "app/selftest/page_texts.h"
#include "app/selftest/shots.h"
#include "app/selftest/window.h"
#include "app/startup/platform_ports.h"
#include "app/windows/windows.h"
#include "core/account/open_account.h"
#include "core/provider/load.h"

namespace zanvel::selftest::dashboard_shot {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Step = std::expected<void, std::string>;
using WindowPtr = std::shared_ptr<shell::Window>;

constexpr std::string_view kName = "dashboard-shot";
constexpr auto kReadyWait = 15s;

struct SetupInputs {
  fs::path home;
  std::shared_ptr<settings::SettingsStore> settings;
  runtime::Runtime* runtime = nullptr;
};

// The account, the dashboard state over it with the demo data, managed for the commands.
Step setup(shell::Shell& shell, const SetupInputs& inputs) {
  auto account = account::open_account(inputs.home, inputs.settings, inputs.runtime->executor(), account::TestMode::Off);
  if (!account) return std::unexpected(account.error().message());
  auto provider = provider::settings::load(inputs.home, {.executor = inputs.runtime->executor(), .account = *account, .secrets = nullptr});
  if (!provider) return std::unexpected(provider.error());
  auto dash = zanvel::dashboard::build_dashboard_state({.home = inputs.home,
                                                        .settings = inputs.settings,
                                                        .account = *account,
                                                        .provider = *provider,
                                                        .runtime = inputs.runtime,
                                                        .secrets = nullptr,
                                                        .issue_confirmer = {}});
  if (!dash) return std::unexpected(dash.error());
  auto store = fixture_store(inputs.home, inputs.settings, inputs.runtime->executor());
  if (!store) return std::unexpected(store.error());
  (*dash)->plugins = std::move(*store);
  demo::seed_demo_data(**dash);
  shell.states().manage(std::move(*dash));
  return {};
}

shell::WindowSettings window_settings(const ShotPlan& plan) {
  shell::WindowSettings settings = zanvel::dashboard::dashboard_window_settings(std::nullopt);
  settings.url = windows::app_page_url(window_address(plan));
  settings.focused = false;
  return settings;
}

std::expected<WindowPtr, std::string> open_window(const AppHandle& app, const ShotPlan& plan) {
  return on_main_thread<WindowPtr>(app, "schedule open dashboard", "receive dashboard window",
                                   [settings = window_settings(plan)](shell::Shell& shell) -> TaskReply<WindowPtr> {
                                     auto built = shell.create_window(settings);
                                     if (!built) return std::unexpected("open dashboard: " + built.error().message);
                                     return std::move(*built);
                                   });
}

// Every "dashboard-ready" report goes to `reports`; the listener's id, or none when the loop ended.
std::optional<shell::Shell::ListenerId> listen_for_ready(const AppHandle& app, std::shared_ptr<ReadyReports> reports) {
  auto id = on_main_thread<shell::Shell::ListenerId>(
      app, "schedule listen", "receive listener", [reports](shell::Shell& shell) -> TaskReply<shell::Shell::ListenerId> {
        return shell.listen("dashboard-ready", {"*"},
                            [reports](const shell::PageEvent& event) {
                              reports->push(read_ready_report(event.payload));
                            });
      });
  if (!id) return std::nullopt;
  return *id;
}

void stop_listening(const AppHandle& app, std::optional<shell::Shell::ListenerId> id) {
  if (id) (void)app.post([id = *id](shell::Shell& shell) { shell.unlisten(id); });
}

struct Shooter {
  const AppHandle& app;
  desktop::ScreenPort& screen;
  std::uint32_t display = 0;
  const ShotPlan& plan;
  fs::path shots_folder;
  WindowPtr window;
  ReadyReports& reports;

  // The window's cut of a capture, read on the main thread.
  PageScreen page_screen() const {
    auto cut = [this](const desktop::CapturedFrame& frame) {
      return on_main_thread<ready_stamp::ScreenCut>(
          app, "schedule page cut", "receive page cut",
          [this, &frame](shell::Shell&) -> TaskReply<ready_stamp::ScreenCut> { return cut_page(*window, frame); });
    };
    return {.screen = &screen, .display = display, .cut_page = cut};
  }

  // Whether the page's text holds the sample content seeded for it.
  Step shows_sample(const std::string& page) const {
    const std::vector<std::string> seeded =
        page == "store" ? std::vector<std::string>(kListingNames.begin(), kListingNames.end()) : demo::seeded_texts(page);
    if (seeded.empty()) return {};
    auto texts = element_texts(app, window, "main.dash-main");
    if (!texts) return std::unexpected(page + ": " + texts.error());
    if (auto missing = first_missing(seeded, *texts)) {
      return std::unexpected(page + " does not show its sample content \"" + *missing + "\"");
    }
    return {};
  }

  std::expected<PagePicture, std::string> shoot(std::size_t index) const {
    const std::string& page = plan.pages[index];
    if (index > 0) {
      if (auto sent = app.emit_all("dashboard-navigate", nlohmann::ordered_json(page)); !sent) {
        return std::unexpected("navigate to " + page + ": " + sent.error());
      }
    }
    auto report = reports.wait_for(page, std::chrono::steady_clock::now() + kReadyWait);
    if (!report) return std::unexpected("timed out waiting for dashboard-ready on page " + page);
    if (auto shown = shows_sample(page); !shown) return std::unexpected(shown.error());
    const fs::path path = shot_path(plan, shots_folder, page);
    auto image = capture_page(page_screen(), page, report->stamp);
    if (!image) return std::unexpected(image.error());
    if (auto written = shots::write_png(path, image->width, image->height, image->rgba); !written) {
      return std::unexpected(written.error());
    }
    std::cout << "shot: " << path.string() << std::endl;
    return PagePicture{page, std::move(*image)};
  }
};

Step capture_pages(const AppHandle& app, const ShotPlan& plan, const fs::path& shots_folder) {
  auto ports = app::platform_ports();
  if (!ports) return std::unexpected("no display");
  auto displays = ports->screen->list_displays();
  if (!displays || displays->empty()) return std::unexpected("no display");
  if (plan.pages.empty()) return std::unexpected("no pages");
  auto reports = std::make_shared<ReadyReports>();
  const auto listener = listen_for_ready(app, reports);
  auto window = open_window(app, plan);
  if (!window) {
    stop_listening(app, listener);
    return std::unexpected(window.error());
  }
  const Shooter shooter{app, *ports->screen, displays->front().id, plan, shots_folder, *window, *reports};
  Step outcome;
  std::vector<PagePicture> pictures;
  for (std::size_t i = 0; i < plan.pages.size() && outcome; ++i) {
    auto picture = shooter.shoot(i);
    if (picture) {
      pictures.push_back(std::move(*picture));
    } else {
      outcome = std::unexpected(picture.error());
    }
  }
  stop_listening(app, listener);
  window::close_window(app, *window);
  if (!outcome) return outcome;
  if (auto fault = content_fault(pictures)) return std::unexpected("page content: " + *fault);
  return {};
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext context) {
  if (std::getenv("ZANVEL_HOME") == nullptr) {
    std::cerr << "dashboard-shot requires scratch ZANVEL_HOME\n";
    co_return false;
  }
  auto plan = parse_plan(context.args);
  if (!plan) {
    diagnostic(std::string(kName), plan.error());
    co_return false;
  }
  const fs::path shots_folder = context.home / "dashboard-shots";
  auto dispatcher = std::make_shared<commands::Dispatcher>(dashboard_table(),
                                                           commands::CoreHandles{nullptr, nullptr, context.runtime});
  SetupInputs inputs{context.home, context.settings, context.runtime};
  WindowedTest test;
  test.name = std::string(kName);
  test.invoke = dashboard_shot::invoke_handler(dispatcher);
  test.setup = [dispatcher, inputs = std::move(inputs)](shell::Shell& shell, const StartBody&) -> Step {
    dispatcher->attach_app(shell);
    return setup(shell, inputs);
  };
  test.body = [plan = std::move(*plan), shots_folder](const AppHandle& app) {
    const Step outcome = capture_pages(app, plan, shots_folder);
    if (!outcome) diagnostic(std::string(kName), outcome.error());
    return outcome.has_value();
  };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::dashboard_shot
