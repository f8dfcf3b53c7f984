#include "app/selftest/window.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "app/island/island_window.h"
#include "app/selftest/fixture.h"
#include "app/selftest/main_thread_task.h"
#include "app/shell/main_loop.h"
#include "app/shell/page_scheme.h"
#include "platform/linux/screen/own_windows.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"

namespace zanvel::selftest::window {

namespace {

using WindowPtr = std::shared_ptr<shell::Window>;

constexpr std::uint8_t kUnreadableChannel = 16;
constexpr auto kCloseWait = std::chrono::seconds(2);
constexpr auto kHitRectWait = std::chrono::seconds(20);
constexpr auto kHitRectSettle = std::chrono::milliseconds(300);
constexpr auto kHitRectPoll = std::chrono::milliseconds(50);

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint8_t channel(std::string_view colour, std::size_t at) {
  if (colour.size() < at + 2) return kUnreadableChannel;
  int high = hex_digit(colour[at]);
  int low = hex_digit(colour[at + 1]);
  if (high < 0 || low < 0) return kUnreadableChannel;
  return static_cast<std::uint8_t>(high * 16 + low);
}

int rounded(double value) {
  return static_cast<int>(std::lround(value));
}

enum class ShowWhen {
  Now,
  Loaded,  // once its page has loaded: see windows::show_once_loaded
};

// Places `window` at the physical rectangle, lets pointer input through and shows it. The step
// names prefix the shell's error texts.
TaskReply<void> place_and_show(const WindowPtr& shown_window, std::string_view kind, double x, double y, double width,
                               double height, ShowWhen when = ShowWhen::Now) {
  shell::Window& window = *shown_window;
  if (auto placed = window.set_position({rounded(x), rounded(y)}); !placed) {
    return std::unexpected(fmt::format("{} set_position: {}", kind, placed.error().message));
  }
  double scale = window.scale_factor().value_or(1.0);
  if (scale <= 0) scale = 1.0;
  shell::Size logical{static_cast<int>(std::lround(rounded(width) / scale)),
                      static_cast<int>(std::lround(rounded(height) / scale))};
  if (auto sized = window.set_size(logical); !sized) {
    return std::unexpected(fmt::format("{} set_size: {}", kind, sized.error().message));
  }
  if (auto through = window.set_click_through(shell::ClickThrough::On); !through) {
    return std::unexpected(fmt::format("{} click-through: {}", kind, through.error().message));
  }
  if (when == ShowWhen::Loaded) {
    windows::show_once_loaded(shown_window, windows::FocusOnShow::Leave);
  } else if (auto shown = window.show(); !shown) {
    return std::unexpected(fmt::format("show {} '{}': {}", kind, window.label(), shown.error().message));
  }
  return {};
}

shell::WindowSettings fixture_settings(std::string label, std::string url, std::string title, double width,
                                       double height) {
  shell::WindowSettings settings;
  settings.label = std::move(label);
  settings.url = std::move(url);
  settings.title = std::move(title);
  settings.size = {std::max(1, rounded(width)), std::max(1, rounded(height))};
  settings.resizable = false;
  settings.visible = false;
  settings.decorated = false;
  settings.focused = false;
  settings.focusable = false;
  return settings;
}

TaskReply<WindowPtr> open_box_window(shell::Shell& shell, const BoxSpec& spec) {
  shell::WindowSettings settings = fixture_settings(spec.label, box_url(spec.colour), spec.title, spec.width, spec.height);
  settings.always_on_top = spec.on_top;
  settings.background = box_colour(spec.colour);
  auto built = shell.create_window(std::move(settings));
  if (!built) return std::unexpected(fmt::format("build box '{}': {}", spec.label, built.error().message));
  if (auto shown = place_and_show(*built, "box", spec.x, spec.y, spec.width, spec.height); !shown) {
    return std::unexpected(shown.error());
  }
  return *built;
}

TaskReply<WindowPtr> open_test_overlay(shell::Shell& shell, const OverlaySpec& spec) {
  if (WindowPtr existing = shell.window(spec.label)) return existing;
  shell::WindowSettings settings =
      fixture_settings(spec.label, shell::page_url(spec.page), spec.title, spec.width, spec.height);
  settings.transparent = true;
  settings.always_on_top = true;
  // The drawing page runs model-written programs: a web process of its own. It covers the
  // display in the desktop app, where no window manager's frame may take the clicks meant for
  // what lies below.
  const bool ink = spec.label == "ink";
  settings.own_web_process = ink;
  settings.unmanaged = ink;
  auto built = shell.create_window(std::move(settings));
  if (!built) return std::unexpected(fmt::format("build overlay '{}': {}", spec.label, built.error().message));
  // The drawing page's lessons start once it says it is ready: it may wait for its load.
  const ShowWhen when = ink ? ShowWhen::Loaded : ShowWhen::Now;
  if (auto shown = place_and_show(*built, "overlay", spec.x, spec.y, spec.width, spec.height, when); !shown) {
    return std::unexpected(shown.error());
  }
  return *built;
}

}  // namespace

shell::Rgba box_colour(std::string_view colour) {
  return {channel(colour, 0), channel(colour, 2), channel(colour, 4), 255};
}

std::string box_url(std::string_view colour) {
  return fmt::format("{}://localhost/{}", kBoxScheme, colour);
}

CustomScheme box_scheme() {
  return {std::string(kBoxScheme),
          [](std::string_view path) -> std::expected<shell::SchemeResponse, shell::ShellError> {
            return boxes::handle_request(path);
          }};
}

std::expected<WindowPtr, std::string> open_box(const AppHandle& app, const BoxSpec& spec) {
  auto box = on_main_thread<WindowPtr>(app, "schedule box window", "receive box window",
                                       [spec](shell::Shell& shell) { return open_box_window(shell, spec); });
  if (!box) return box;
  auto handle = on_main_thread<std::uint64_t>(app, "schedule box handle", "receive box handle",
                                              [window = *box](shell::Shell&) -> TaskReply<std::uint64_t> {
                                                auto id = window->native_handle();
                                                if (!id) return std::unexpected(id.error().message);
                                                if (*id == 0) return std::unexpected(std::string("no X11 window"));
                                                return *id;
                                              });
  if (!handle) {
    close_window(app, *box);
    return std::unexpected("box hwnd: " + handle.error());
  }
  if (spec.capture_visible) platform::screen::register_fixture_window(static_cast<std::uint32_t>(*handle));
  return box;
}

void close_boxes(const AppHandle& app, WindowPtr box) {
  auto handle = on_main_thread<std::uint64_t>(app, "schedule box handle", "receive box handle",
                                              [box](shell::Shell&) -> TaskReply<std::uint64_t> {
                                                if (box->is_closed()) return std::unexpected(std::string("closed"));
                                                auto id = box->native_handle();
                                                if (!id) return std::unexpected(id.error().message);
                                                return *id;
                                              });
  if (handle) platform::screen::unregister_fixture_window(static_cast<std::uint32_t>(*handle));
  close_window(app, std::move(box));
}

std::expected<WindowPtr, std::string> open_overlay_here(shell::Shell& shell, const OverlaySpec& spec) {
  return open_test_overlay(shell, spec);
}

std::expected<WindowPtr, std::string> open_overlay(const AppHandle& app, const OverlaySpec& spec) {
  return on_main_thread<WindowPtr>(app, "schedule overlay open", "receive overlay",
                                   [spec](shell::Shell& shell) { return open_test_overlay(shell, spec); });
}

std::expected<WindowPtr, std::string> open_island(const AppHandle& app) {
  return on_main_thread<WindowPtr>(app, "schedule open island", "receive island window",
                                   [](shell::Shell& shell) -> TaskReply<WindowPtr> {
                                     auto window = island::open_island_window(shell);
                                     if (!window) return std::unexpected("open island: " + window.error().message);
                                     return *window;
                                   });
}

namespace {

std::vector<island::HitRect> reported_hit_rects(const AppHandle& app) {
  std::vector<island::HitRect> rects;
  if (auto map = app.state<island::HitRectMap>()) rects = map->get(std::string(island::kIslandLabel));
  std::erase_if(rects, [](const island::HitRect& r) { return r.width < 1 || r.height < 1; });
  return rects;
}

}  // namespace

std::expected<std::vector<island::HitRect>, std::string> wait_for_hit_rects(const AppHandle& app) {
  const auto deadline = std::chrono::steady_clock::now() + kHitRectWait;
  for (;;) {
    auto first = reported_hit_rects(app);
    if (!first.empty()) {
      std::this_thread::sleep_for(kHitRectSettle);
      auto second = reported_hit_rects(app);
      return second.empty() ? first : second;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kHitRectPoll);
  }
  return std::unexpected(fmt::format("island did not report any interactive hit rects within {}s",
                                     std::chrono::duration_cast<std::chrono::seconds>(kHitRectWait).count()));
}

std::expected<WindowMetrics, std::string> window_metrics(const AppHandle& app, WindowPtr window) {
  return on_main_thread<WindowMetrics>(
      app, "schedule island metrics", "receive island metrics",
      [window = std::move(window)](shell::Shell&) -> TaskReply<WindowMetrics> {
        auto position = window->outer_position();
        if (!position) return std::unexpected("island position: " + position.error().message);
        auto size = window->inner_size();
        if (!size) return std::unexpected("island size: " + size.error().message);
        auto scale = window->scale_factor();
        if (!scale) return std::unexpected("island scale: " + scale.error().message);
        return WindowMetrics{position->x, position->y, static_cast<std::uint32_t>(std::max(0, size->width)),
                             static_cast<std::uint32_t>(std::max(0, size->height)), *scale};
      });
}

void close_window(const AppHandle& app, WindowPtr window) {
  auto [sender, receiver] = runtime::oneshot<bool>();
  auto shared_sender = std::make_shared<decltype(sender)>(std::move(sender));
  bool posted = app.post([shared_sender, window = std::move(window)](shell::Shell&) {
    (void)window->close();
    shared_sender->send(true);
  });
  if (!posted) return;
  shared_sender.reset();
  (void)receiver.wait_for(kCloseWait);
}

}  // namespace zanvel::selftest::window
