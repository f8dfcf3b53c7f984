// Opening and reusing the app's windows by label: the settings of every label, the shared creator
// and placer of the small always-on-top overlays, the onboarding window, and the window icon.
// Every function that touches a window runs on the main thread only; callers elsewhere post a step
// with shell::call_on_main. The settings builders and the return-focus window are safe from any
// thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/error.h"
#include "app/shell/shell.h"
#include "app/shell/window.h"
#include "app/shell/window_settings.h"

namespace zanvel::windows {

// Labels of the windows opened here.
inline constexpr std::string_view kChatLabel = "chat";
inline constexpr std::string_view kOnboardingLabel = "onboarding";
inline constexpr std::string_view kDashboardLabel = "dashboard";
inline constexpr std::string_view kWriterLabel = "writer";
inline constexpr std::string_view kFieldFaceLabel = "field-face";
inline constexpr std::string_view kCursorHaloLabel = "cursor-halo";
inline constexpr std::string_view kHoopLabel = "hoop";
inline constexpr std::string_view kOverlayFixtureLabel = "overlay-fixture";

// The web process group of the windows a user opens and closes again (the chat, the dashboard):
// what their pages held goes back to the system when the last of them closed.
inline constexpr std::string_view kClosableWindowsProcess = "closable-windows";

// "index.html?view=<view>" as a URL of the pages' own scheme.
std::string app_page_url(std::string_view page);

// The built-in chat window: 820 x 640, at least 520 x 440, resizable, decorated, focused, in the
// closable windows' web process.
shell::WindowSettings chat_window_settings();

// The top-left corner that centres a window of `size` in `area` (both logical), kept inside the
// area's top-left corner when the window is larger.
shell::Point centred_in(shell::Rect area, shell::Size size);

// The work area (logical) of the display under the pointer, where one is known.
std::optional<shell::Rect> work_area_under_pointer();

// The dashboard window as the dashboard screenshot test opens it on `page`: 920 x 700,
// decorated, not focused, visible from creation.
shell::WindowSettings dashboard_test_window_settings(std::string_view page);

// An overlay: title "Zanvel <label>", not in the taskbar, no shadow, not resizable, hidden,
// transparent, undecorated, always on top, not focused.
shell::WindowSettings overlay_window_settings(std::string_view label, std::string_view page, int width,
                                              int height);

// The test fixture window on `url` ("fixture://..."), `physical` size and place divided by
// `scale` (0 or less counts as 1), undecorated, not in the taskbar, no shadow, magenta background.
struct PhysicalRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
shell::WindowSettings overlay_fixture_settings(std::string url, PhysicalRect physical, double scale);

// Run after every finished page load of an overlay window, so that the owners of the overlays'
// states can send them again (the island's state, the writer's view). Kept in the shell's managed
// states; main thread only.
class OverlayRepublishers {
 public:
  using Republish = std::function<void(shell::Shell&)>;
  void add(Republish republish) { republishers_.push_back(std::move(republish)); }
  void run(shell::Shell& shell) const;

 private:
  std::vector<Republish> republishers_;
};

// The existing window of `label` unchanged, or a new hidden overlay window.
std::expected<std::shared_ptr<shell::Window>, shell::ShellError> create_overlay_window(
    shell::Shell& shell, std::string_view label, std::string_view page, int width, int height);

enum class Interaction {
  Interactive,   // takes pointer input
  ClickThrough,  // pointer input passes through
};

enum class FocusRequest {
  Take,   // becomes focusable and takes the focus; the previous active window is remembered
  Leave,  // not focusable
};

// The window the user worked in before an overlay took the focus: an X11 window id.
using NativeWindow = std::uint64_t;

// Reads the active window of the desktop; the real one reads _NET_ACTIVE_WINDOW of the root.
using ActiveWindowReader = std::function<std::optional<NativeWindow>()>;
std::optional<NativeWindow> read_active_window();

// The process-wide return-focus window; a newer value replaces the older. Any thread.
std::optional<NativeWindow> return_focus_window();
void set_return_focus_window(NativeWindow window);

// `value` to the nearest integer, halves away from zero, clamped to 32 bits; not a number is 0.
std::int32_t to_physical_coordinate(double value);

// Sets size (logical), position (physical), focusability and click-through, and with
// FocusRequest::Take remembers the active window (unless it is this one) and focuses this one.
// Errors of each operation are ignored. Does not show the window.
void place_overlay_window(shell::Window& window, double x, double y, int width, int height,
                          Interaction interaction, FocusRequest focus,
                          const ActiveWindowReader& read_active = read_active_window);

// Gives `window` the product mark as its icon; a failure is logged as
// "app: window icon not set: <error>".
void set_window_icon(shell::Window& window);

enum class FocusOnShow {
  Take,   // focused as it shows
  Leave,  // shown without taking the focus
};

// Shows a window made hidden once its page has loaded (or failed to), focusing it with
// FocusOnShow::Take; with `still_wanted`, only when that then holds. A mapped view's first draw
// holds the main thread until the web process has painted, while the page's files are served on
// this same thread: shown before its stylesheet and scripts are in, the page waits for the draw
// and the draw for the page, up to half a second.
void show_once_loaded(const std::shared_ptr<shell::Window>& window, FocusOnShow focus = FocusOnShow::Take,
                      std::function<bool()> still_wanted = {});

// Whether `window` waits on show_once_loaded: a show now would meet the wait above.
bool show_pending(const shell::Window& window);

// Un-minimises, shows and focuses an existing window; one whose first show still waits shows and
// takes the focus once loaded. Failures are ignored.
void bring_forward(shell::Window& window);

// Shows an overlay window without taking the focus: one just created once its page has loaded
// (and `still_wanted` then holds), an existing one at once unless its first show still waits.
void show_overlay(const std::shared_ptr<shell::Window>& window, bool created, std::function<bool()> still_wanted);

}  // namespace zanvel::windows
