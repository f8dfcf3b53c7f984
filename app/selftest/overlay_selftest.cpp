#include "app/selftest/overlay_selftest.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/commands/dispatch.h"
#include "app/island/island_window.h"
#include "app/selftest/fixture.h"
#include "app/selftest/launcher.h"
#include "app/selftest/main_thread_task.h"
#include "app/selftest/overlay_points.h"
#include "app/selftest/window.h"
#include "app/startup/platform_ports.h"
#include "app/windows/windows.h"
#include "core/home/home.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::selftest::overlay {
namespace {

using namespace std::chrono_literals;
using Counter = std::shared_ptr<std::atomic<std::uint64_t>>;
using WindowPtr = std::shared_ptr<shell::Window>;
using Steady = std::chrono::steady_clock;
using Check = std::expected<void, std::string>;

constexpr auto kFixtureWait = 20s;
constexpr auto kPixelWait = 3s;
constexpr auto kPixelRetry = 150ms;
constexpr auto kClickWait = 500ms;
constexpr auto kClickPoll = 25ms;
constexpr auto kClickSettle = 150ms;
constexpr auto kPointerSettle = 120ms;

struct TestPoints {
  std::uint32_t display = 0;
  Fraction inside;
  Fraction transparent;
};

struct Ports {
  desktop::ScreenPort& screen;
  desktop::PointerPort& pointer;
};

std::uint64_t read(const Counter& counter) { return counter->load(); }
std::uint64_t read(const std::atomic<std::uint64_t>& counter) { return counter.load(); }

double grid(double fraction) { return std::clamp(fraction * 1000, 0.0, 1000.0); }

Check click_at(desktop::PointerPort& pointer, std::uint32_t display, Fraction at) {
  const desktop::GridPoint point{grid(at.x), grid(at.y)};
  if (auto moved = pointer.perform(desktop::MoveAction{point}, display); !moved) {
    return std::unexpected("move pointer: " + moved.error().message());
  }
  std::this_thread::sleep_for(kPointerSettle);
  if (auto clicked = pointer.perform(desktop::ClickAction{1, desktop::MouseButton::Left, point}, display); !clicked) {
    return std::unexpected("click pointer: " + clicked.error().message());
  }
  return {};
}

std::expected<desktop::CapturedFrame, std::string> capture_frame(desktop::ScreenPort& screen, std::uint32_t display) {
  auto frame = screen.capture_with_own_windows({display, false, true});
  if (!frame) return std::unexpected("capture display: " + frame.error().message());
  return std::move(*frame);
}

Check check_pixels(desktop::ScreenPort& screen, const TestPoints& points) {
  const auto deadline = Steady::now() + kPixelWait;
  for (;;) {
    auto frame = capture_frame(screen, points.display);
    if (!frame) return std::unexpected(frame.error());
    auto inside = sample_pixel(*frame, points.inside);
    if (!inside) return std::unexpected(inside.error());
    auto outside = sample_pixel(*frame, points.transparent);
    if (!outside) return std::unexpected(outside.error());
    if (!is_fixture_magenta(*inside) && is_fixture_magenta(*outside)) return {};
    std::this_thread::sleep_for(kPixelRetry);
    if (Steady::now() >= deadline) {
      return std::unexpected(fmt::format("pixel check failed: inside={} (expected non-fixture), outside={} (expected {})",
                                         pixel_text(*inside), pixel_text(*outside), pixel_text(kFixtureColour)));
    }
  }
}

// Clicks and waits for `wanted` to rise; gives the other counter's value after the settle
// sleep, or none when `wanted` never rose.
template <class Wanted, class Other>
std::optional<std::uint64_t> click_and_watch(desktop::PointerPort& pointer, const TestPoints& points, Fraction at,
                                             const Wanted& wanted, const Other& other, Check& clicked) {
  const std::uint64_t before = read(wanted);
  clicked = click_at(pointer, points.display, at);
  if (!clicked) return std::nullopt;
  const auto deadline = Steady::now() + kClickWait;
  while (Steady::now() < deadline && read(wanted) <= before) std::this_thread::sleep_for(kClickPoll);
  const bool rose = read(wanted) > before;
  std::this_thread::sleep_for(kClickSettle);
  if (!rose) return std::nullopt;
  return read(other);
}

Check check_click_inside(desktop::PointerPort& pointer, const TestPoints& points,
                         const fixture::FixtureCounters& counters, const Counter& presses) {
  const std::uint64_t c0 = counters.clicks.load();
  Check clicked;
  auto c1 = click_and_watch(pointer, points, points.inside, presses, counters.clicks, clicked);
  if (!clicked) return clicked;
  if (!c1) {
    return std::unexpected(fmt::format(
        "check (c) failed: click inside hit rect did not emit island-pressed (fixture clicks {} -> {})", c0,
        counters.clicks.load()));
  }
  if (*c1 != c0) return std::unexpected(fmt::format("check (c) failed: click inside hit rect leaked to fixture ({} -> {})", c0, *c1));
  return {};
}

Check check_click_outside(desktop::PointerPort& pointer, const TestPoints& points,
                          const fixture::FixtureCounters& counters, const Counter& presses) {
  const std::uint64_t p0 = presses->load();
  Check clicked;
  auto p1 = click_and_watch(pointer, points, points.transparent, counters.clicks, presses, clicked);
  if (!clicked) return clicked;
  if (!p1) {
    return std::unexpected(fmt::format(
        "check (d) failed: click outside hit rects did not reach fixture (island presses {} -> {})", p0, presses->load()));
  }
  if (*p1 != p0) {
    return std::unexpected(fmt::format("check (d) failed: click outside hit rects triggered island-pressed ({} -> {})", p0, *p1));
  }
  return {};
}

Check check_pixel_after_close(desktop::ScreenPort& screen, const TestPoints& points) {
  const auto deadline = Steady::now() + kPixelWait;
  std::optional<Pixel> last;
  for (;;) {
    if (Steady::now() >= deadline) {
      return std::unexpected(fmt::format("check (e) failed: pixel after island close was {}, expected fixture {}",
                                         last ? "Some(" + pixel_text(*last) + ")" : std::string("None"),
                                         pixel_text(kFixtureColour)));
    }
    auto frame = capture_frame(screen, points.display);
    if (!frame) return std::unexpected(frame.error());
    auto pixel = sample_pixel(*frame, points.inside);
    if (!pixel) return std::unexpected(pixel.error());
    if (is_fixture_magenta(*pixel)) return {};
    last = *pixel;
    std::this_thread::sleep_for(kPixelRetry);
  }
}

std::string data_dir_text() {
  auto dir = home::prepare_webview_data_dir();
  if (!dir || !*dir) return "None";
  std::string path = (*dir)->string();
  std::string escaped;
  for (char c : path) {
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return "Some(\"" + escaped + "\")";
}

std::expected<WindowPtr, std::string> open_fixture(const AppHandle& app, const desktop::PlatformDisplay& display,
                                                   const std::shared_ptr<fixture::FixtureCounters>& counters) {
  return on_main_thread<WindowPtr>(
      app, "schedule open fixture", "receive fixture window", [display, counters](shell::Shell& shell) -> TaskReply<WindowPtr> {
        const windows::PhysicalRect rect{static_cast<int>(display.rect.x), static_cast<int>(display.rect.y),
                                         static_cast<int>(display.rect.width), static_cast<int>(display.rect.height)};
        auto settings = windows::overlay_fixture_settings("fixture://localhost/", rect, display.scale);
        settings.on_page_load = fixture::page_load_counter(counters);
        settings.visible = false;
        settings.focused = false;
        auto window = shell.create_window(std::move(settings));
        if (!window) return std::unexpected(window.error().message);
        // An undecorated window that covers its monitor counts as full screen to the window
        // manager, which would stack it above the island; as the desktop it stays below.
        gtk_window_set_type_hint(GTK_WINDOW((*window)->gtk_window()), GDK_WINDOW_TYPE_HINT_DESKTOP);
        if (auto shown = (*window)->show(); !shown) return std::unexpected(shown.error().message);
        return *window;
      });
}

Check wait_for_fixture(const fixture::FixtureCounters& counters) {
  const auto deadline = Steady::now() + kFixtureWait;
  while (!counters.ready.load() && Steady::now() < deadline) std::this_thread::sleep_for(kClickPoll);
  if (counters.ready.load()) return {};
  return std::unexpected(fmt::format(
      "fixture window did not report ready within 20s (requests={} html={} page_started={} page_finished={} ready={} "
      "data_dir={})",
      counters.requests.load(), counters.html.load(), counters.page_started.load(), counters.page_finished.load(),
      counters.ready.load(), data_dir_text()));
}

const desktop::PlatformDisplay& island_display(const std::vector<desktop::PlatformDisplay>& displays,
                                              const window::WindowMetrics& island) {
  for (const desktop::PlatformDisplay& d : displays) {
    const desktop::Rect& r = d.rect;
    if (island.x >= r.x && island.y >= r.y && island.x < r.x + r.width && island.y < r.y + r.height) return d;
  }
  return displays.front();
}

std::expected<TestPoints, std::string> choose_points(const std::vector<island::HitRect>& rects,
                                                     const window::WindowMetrics& island,
                                                     const desktop::PlatformDisplay& display) {
  auto transparent = transparent_point(rects, island);
  if (!transparent) return std::unexpected(transparent.error());
  auto inside = to_display_fraction(display.rect, island, inside_point(rects));
  if (!inside) return std::unexpected(inside.error());
  auto outside = to_display_fraction(display.rect, island, *transparent);
  if (!outside) return std::unexpected(outside.error());
  return TestPoints{display.id, *inside, *outside};
}

// The checks from the open island to its close; the island stays open on a failure.
Check run_checks(const AppHandle& app, Ports ports, const std::vector<desktop::PlatformDisplay>& displays,
                 const fixture::FixtureCounters& counters, const Counter& presses) {
  auto island = window::open_island(app);
  if (!island) return std::unexpected(island.error());
  auto rects = window::wait_for_hit_rects(app);
  if (!rects) return std::unexpected(rects.error());
  auto metrics = window::window_metrics(app, *island);
  if (!metrics) return std::unexpected(metrics.error());
  auto points = choose_points(*rects, *metrics, island_display(displays, *metrics));
  if (!points) return std::unexpected(points.error());
  if (auto moved = ports.pointer.perform(desktop::MoveAction{{50, 950}}, points->display); !moved) {
    return std::unexpected("move pointer to neutral corner: " + moved.error().message());
  }
  std::this_thread::sleep_for(kPointerSettle);
  if (auto ok = check_pixels(ports.screen, *points); !ok) return ok;
  if (auto ok = check_click_inside(ports.pointer, *points, counters, presses); !ok) return ok;
  if (auto ok = check_click_outside(ports.pointer, *points, counters, presses); !ok) return ok;
  window::close_window(app, *island);
  return check_pixel_after_close(ports.screen, *points);
}

bool fail(const std::string& text) {
  diagnostic("overlay", text);
  return false;
}

bool body(const AppHandle& app, const std::shared_ptr<fixture::FixtureCounters>& counters, const Counter& presses) {
  auto ports = app::platform_ports();
  if (!ports) return fail("enumerate displays: no X display");
  auto displays = ports->screen->list_displays();
  if (!displays) return fail("enumerate displays: " + displays.error().message());
  if (displays->empty()) return fail("no displays returned by platform");
  auto fixture_window = open_fixture(app, displays->front(), counters);
  if (!fixture_window) return fail(fixture_window.error());
  Check outcome = wait_for_fixture(*counters);
  if (outcome) {
    std::this_thread::sleep_for(250ms);
    outcome = run_checks(app, {*ports->screen, *ports->pointer}, *displays, *counters, presses);
  }
  if (!outcome) diagnostic("overlay", outcome.error());
  window::close_window(app, *fixture_window);
  return outcome.has_value();
}

std::shared_ptr<commands::Dispatcher> interactive_only_dispatcher() {
  auto table = std::make_shared<commands::CommandTable>();
  island::add_set_interactive(*table);
  return std::make_shared<commands::Dispatcher>(table, commands::CoreHandles{});
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext) {
  auto counters = std::make_shared<fixture::FixtureCounters>();
  auto presses = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto dispatcher = interactive_only_dispatcher();
  WindowedTest test;
  test.name = "overlay";
  test.invoke = commands::invoke_handler(dispatcher);
  test.schemes = {{std::string(fixture::kFixtureScheme), fixture::scheme_handler(counters)}};
  test.setup = [dispatcher, presses](shell::Shell& shell, const StartBody&) -> std::expected<void, std::string> {
    dispatcher->attach_app(shell);
    shell.listen("island-pressed", {"*"}, [presses](const shell::PageEvent&) { presses->fetch_add(1); });
    return {};
  };
  test.body = [counters, presses](const AppHandle& app) { return body(app, counters, presses); };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::overlay
