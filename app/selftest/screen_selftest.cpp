#include "app/selftest/screen_selftest.h"

#include <chrono>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "app/selftest/launcher.h"
#include "app/selftest/shots.h"
#include "app/selftest/window.h"
#include "app/startup/platform_ports.h"
#include "platform/linux/screen/monitors.h"

namespace zanvel::selftest::screen_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kIncludeDeadline = 6s;
constexpr auto kRetryPause = 120ms;
constexpr std::uint32_t kGridStep = 8;

struct Point {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

using Pixel = std::optional<std::array<std::uint8_t, 3>>;

Pixel pixel_at(const desktop::CapturedFrame& frame, Point p) {
  std::size_t at = (std::size_t(p.y) * frame.pixel_width + p.x) * 4;
  if (p.x >= frame.pixel_width || at + 3 > frame.pixels.size()) return std::nullopt;
  return std::array<std::uint8_t, 3>{frame.pixels[at], frame.pixels[at + 1], frame.pixels[at + 2]};
}

bool is_magenta(const Pixel& p) { return p && (*p)[0] > 230 && (*p)[1] < 25 && (*p)[2] > 230; }
bool is_cyan(const Pixel& p) { return p && (*p)[0] < 25 && (*p)[1] > 230 && (*p)[2] > 230; }

template <class Test>
std::optional<Point> first_grid_point(const desktop::CapturedFrame& frame, Test test) {
  for (std::uint32_t y = kGridStep; y < frame.pixel_height; y += kGridStep) {
    for (std::uint32_t x = kGridStep; x < frame.pixel_width; x += kGridStep) {
      if (test(pixel_at(frame, {x, y}))) return Point{x, y};
    }
  }
  return std::nullopt;
}

std::string pixel_text(const Pixel& p) {
  return p ? fmt::format("Some([{}, {}, {}])", (*p)[0], (*p)[1], (*p)[2]) : "None";
}

void write_shot(const fs::path& folder, const char* name, const desktop::CapturedFrame& frame) {
  // A folder that cannot be written does not change the outcome.
  (void)shots::write_png(folder / name, frame.pixel_width, frame.pixel_height, frame.pixels);
}

bool fail(const std::string& text) {
  diagnostic("screen", text);
  return false;
}

bool check_captures(desktop::ScreenPort& port, std::uint32_t display, const fs::path& out) {
  auto deadline = std::chrono::steady_clock::now() + kIncludeDeadline;
  while (true) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail("OwnWindows::Include never observed both magenta content and cyan overlay");
    }
    auto include = port.capture_with_own_windows({display, false, true});
    std::optional<Point> magenta, cyan;
    if (include) {
      magenta = first_grid_point(*include, is_magenta);
      cyan = first_grid_point(*include, is_cyan);
    }
    if (!magenta || !cyan) {
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    write_shot(out, "screen-include.png", *include);
    auto exclude = port.capture_display({display, false, false});
    if (!exclude) return fail("OwnWindows::Exclude capture failed: " + exclude.error().message());
    write_shot(out, "screen-exclude.png", *exclude);
    Pixel content = pixel_at(*exclude, *magenta);
    Pixel overlay = pixel_at(*exclude, *cyan);
    bool content_visible = is_magenta(content);
    bool overlay_hidden = overlay && !is_cyan(overlay);
    diagnostic("screen", fmt::format("include_pts=(({}, {}), ({}, {})) exclude_content_visible={} ({}) "
                                     "exclude_overlay_hidden={} ({}) kde_pid_scoped=false",
                                     magenta->x, magenta->y, cyan->x, cyan->y, content_visible,
                                     pixel_text(content), overlay_hidden, pixel_text(overlay)));
    return content_visible && overlay_hidden;
  }
}

bool body(const AppHandle& app, const fs::path& out) {
  auto ports = app::platform_ports();
  if (!ports) return fail("enumerate displays failed");
  auto x = platform::x11::XConnection::open();
  if (!x) return fail("enumerate displays failed");
  // The port's list in its order, with each monitor's place in root pixels, where windows go.
  auto layout = platform::screen::read_monitors(**x);
  if (!layout) return fail("enumerate displays failed");
  if (layout->monitors.empty()) return fail("no display");
  const platform::screen::Monitor& first = layout->monitors.front();
  double dx = first.root.x, dy = first.root.y;
  window::BoxSpec content{"screen-content", "Zanvel Screen Content", "ff00ff", dx + 80, dy + 120, 200, 200, true, true};
  window::BoxSpec overlay{"screen-overlay", "Zanvel Screen Overlay", "00ffff", dx + 340, dy + 120, 200, 200, true, false};
  auto content_box = window::open_box(app, content);
  if (!content_box) return fail("failed to open content fixture: " + content_box.error());
  auto overlay_box = window::open_box(app, overlay);
  if (!overlay_box) {
    window::close_boxes(app, *content_box);
    return fail("failed to open overlay fixture: " + overlay_box.error());
  }
  bool passed = check_captures(*ports->screen, first.display.id, out);
  window::close_window(app, *overlay_box);
  window::close_boxes(app, *content_box);
  return passed;
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext context) {
  fs::path out = shots::output_folder(context);
  WindowedTest test;
  test.name = "screen";
  test.schemes = {window::box_scheme()};
  test.body = [out](const AppHandle& app) { return body(app, out); };
  co_return run_windowed(std::move(test));
}

}  // namespace zanvel::selftest::screen_test
