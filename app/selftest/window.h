// Window helpers of the app self-tests, called from a test's own thread: fixture boxes (solid,
// click-through windows of one colour at an exact physical place), overlays showing one of the
// app's pages, window metrics and closing. Each helper hands its work to the main thread and
// blocks until it replies; never call them on the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "app/island/window_watch.h"
#include "app/selftest/app_handle.h"
#include "app/selftest/launcher.h"
#include "app/shell/window.h"

namespace zanvel::selftest::window {

// The scheme of the box colour pages ("zanvelbox://localhost/ff00ff").
inline constexpr std::string_view kBoxScheme = "zanvelbox";

struct BoxSpec {
  std::string label;
  std::string title;
  std::string colour;  // RRGGBB without "#"
  double x = 0;        // physical pixels on the virtual desktop
  double y = 0;
  double width = 0;
  double height = 0;
  bool on_top = false;
  bool capture_visible = false;
};

struct OverlaySpec {
  std::string label;
  std::string title;
  std::string page;  // an app page, "index.html?view=lasso"
  double x = 0;      // physical pixels
  double y = 0;
  double width = 0;
  double height = 0;
};

struct WindowMetrics {
  std::int32_t x = 0;  // outer position, physical
  std::int32_t y = 0;
  std::uint32_t width = 0;  // inner size, physical
  std::uint32_t height = 0;
  double scale = 1;
};

// Each channel two hex digits in turn; a channel that does not read as two hex digits is 16.
shell::Rgba box_colour(std::string_view colour);

// "zanvelbox://localhost/" + colour.
std::string box_url(std::string_view colour);

// The scheme of the box colour pages, served by boxes::handle_request.
CustomScheme box_scheme();

// A shown box, or an error text ("schedule box window: ...", "build box '<label>': ...", ...).
std::expected<std::shared_ptr<shell::Window>, std::string> open_box(const AppHandle& app, const BoxSpec& spec);

// Closes a box as close_window does; never fails.
void close_boxes(const AppHandle& app, std::shared_ptr<shell::Window> box);

// The window of the overlay description's label as it is, or a new shown transparent click-through overlay.
std::expected<std::shared_ptr<shell::Window>, std::string> open_overlay(const AppHandle& app,
                                                                        const OverlaySpec& spec);
// The same on the main thread itself.
std::expected<std::shared_ptr<shell::Window>, std::string> open_overlay_here(shell::Shell& shell,
                                                                             const OverlaySpec& spec);

// The island window opened as the app opens it ("open island: ...", "schedule open island: ...",
// "receive island window: ...").
std::expected<std::shared_ptr<shell::Window>, std::string> open_island(const AppHandle& app);

// The island's hit rectangles of at least 1 x 1 once it reports any, read again 300 ms later in
// case they were still settling; an error after 20 s.
std::expected<std::vector<island::HitRect>, std::string> wait_for_hit_rects(const AppHandle& app);

// Outer position, inner size and scale, read in that order on the main thread.
std::expected<WindowMetrics, std::string> window_metrics(const AppHandle& app, std::shared_ptr<shell::Window> window);

// Asks the shell to close the window and waits at most 2 seconds; reports nothing.
void close_window(const AppHandle& app, std::shared_ptr<shell::Window> window);

}  // namespace zanvel::selftest::window
