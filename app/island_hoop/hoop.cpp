#include "app/island_hoop/hoop.h"

#include <cmath>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/island/displays.h"
#include "app/island/island_window.h"
#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"
#include "core/json/record.h"
#include "core/log/log.h"
#include "core/runtime/timer.h"

namespace zanvel::island_hoop {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kHoopPage = "index.html?view=hoop";

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

int rounded_size(double value) {
  return std::isfinite(value) ? static_cast<int>(std::lround(std::clamp(value, 0.0, 1e6))) : 0;
}

void hide_window(shell::Shell& app) {
  if (auto window = app.window(windows::kHoopLabel)) (void)window->hide();
}

boost::asio::awaitable<void> hide_later(shell::Shell* app) {
  co_await runtime::sleep_for(kHideDelay);
  shell::post([app] {
    auto host = app->states().get<HoopHost>();
    if (host && host->hide_due()) hide_window(*app);
  });
}

void show(shell::Shell& app, const Show& command, const std::vector<island::IslandDisplay>& displays) {
  const bool fresh = app.window(windows::kHoopLabel) == nullptr;
  auto window = windows::create_overlay_window(app, windows::kHoopLabel, kHoopPage, kHoopWidth, kHoopHeight);
  if (!window) {
    log::write_line("island hoop: " + window.error().message);
    return;
  }
  const island::ScreenRect& panel = command.state.panel;
  if (const island::IslandDisplay* display = island::choose_display(displays, command.screen_id)) {
    const auto [x, y] = island::to_physical(*display, panel.x, panel.y);
    windows::place_overlay_window(**window, x, y, rounded_size(panel.width), rounded_size(panel.height),
                                  windows::Interaction::ClickThrough, windows::FocusRequest::Leave);
  }
  publish_state(app, command.state);
  // A new hoop shows once its page has loaded, unless hidden by then.
  windows::show_overlay(*window, fresh, [&app] {
    auto host = app.states().get<HoopHost>();
    return !host || !host->hide_due();
  });
}

void hide(shell::Shell& app, const Hide& command) {
  publish_state(app, command.state);
  if (!app.window(windows::kHoopLabel)) return;
  if (!command.animated) {
    hide_window(app);
    return;
  }
  if (auto host = app.states().get<HoopHost>()) {
    boost::asio::co_spawn(host->runtime().executor(), hide_later(&app), boost::asio::detached);
  }
}

}  // namespace

bool HoopHost::hide_due() const {
  std::lock_guard lock(mutex_);
  return !last_ || !last_->visible;
}

std::optional<HoopWireState> HoopHost::last_state() const {
  std::lock_guard lock(mutex_);
  return last_;
}

Json to_json(const HoopWireState& state) {
  Json out = Json::object();
  out["visible"] = state.visible;
  out["edge"] = state.edge;
  out["panel"] = island::to_json(state.panel);
  out["board"] = island::to_json(state.board);
  out["face"] = number(state.face);
  out["back"] = number(state.back);
  out["front"] = number(state.front);
  out["rim"] = number(state.rim);
  out["streak"] = state.streak;
  out["swishTick"] = state.swish_tick;
  out["missTick"] = state.miss_tick;
  out["reduceMotion"] = state.reduce_motion;
  return out;
}

void install(shell::Shell& app, runtime::Runtime& runtime) {
  app.states().get_or_manage<HoopHost>([&runtime] { return std::make_shared<HoopHost>(runtime); });
  app.listen("hoop-ready", {"*"}, [&app](const shell::PageEvent&) {
    shell::post([&app] {
      if (auto host = app.states().get<HoopHost>()) {
        host->mark_ready([&app](const HoopWireState& state) { (void)emit_state(app, state); });
      }
    });
  });
}

void handle_command(shell::Shell& app, HoopCommand command) {
  auto displays = island::known_displays(app);
  // A job that cannot be queued is dropped: the page sends the whole picture again next time.
  (void)shell::post([&app, command = std::move(command), displays = std::move(displays)] {
    run_command(app, command, displays);
  });
}

void run_command(shell::Shell& app, const HoopCommand& command, const std::vector<island::IslandDisplay>& displays) {
  if (const auto* wanted = std::get_if<Show>(&command)) {
    show(app, *wanted, displays);
  } else if (const auto* update = std::get_if<Update>(&command)) {
    publish_state(app, update->state);
  } else {
    hide(app, std::get<Hide>(command));
  }
}

void publish_state(shell::Shell& app, HoopWireState state) {
  auto host = app.states().get<HoopHost>();
  if (!host) return;
  host->publish(std::move(state), [&app](const HoopWireState& stored) { (void)emit_state(app, stored); });
}

std::expected<void, shell::ShellError> emit_state(shell::Shell& app, const HoopWireState& state) {
  return app.emit_to(std::string(windows::kHoopLabel), "hoop-state", to_json(state));
}

void add_hoop_command(commands::CommandTable& table) {
  table.add_inline(
      "island_hoop_command",
      [](std::reference_wrapper<shell::Shell> app, HoopCommand command) -> commands::CommandResult {
        handle_command(app, std::move(command));
        return nullptr;
      },
      commands::App{}, commands::Arg<HoopCommand>{"command"});
}

}  // namespace zanvel::island_hoop
