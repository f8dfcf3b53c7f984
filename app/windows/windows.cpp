#include "app/windows/windows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "app/context/product_mark.h"
#include "app/shell/page_scheme.h"
#include "core/log/log.h"

// X11 last: its macros (None, Status, Success) would clash with the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zanvel::windows {
namespace {

// Zero stands for "none": X11 never hands out window id 0.
std::atomic<NativeWindow> g_return_focus{0};

shell::PageLoadHandler overlay_page_load(shell::Shell& shell) {
  shell::Shell* owner = &shell;
  return [owner](shell::Window&, shell::PageLoad load) {
    if (load != shell::PageLoad::Finished) {
      return;
    }
    if (auto republishers = owner->states().get<OverlayRepublishers>()) {
      republishers->run(*owner);
    }
  };
}

}  // namespace

std::string app_page_url(std::string_view page) { return shell::page_url(page); }

shell::WindowSettings chat_window_settings() {
  shell::WindowSettings settings;
  settings.label = std::string(kChatLabel);
  settings.url = app_page_url("index.html?view=chat");
  settings.title = "Zanvel Chat";
  settings.size = {820, 640};
  settings.min_size = shell::Size{520, 440};
  settings.resizable = true;
  settings.decorated = true;
  settings.focused = true;
  settings.web_process_group = std::string(kClosableWindowsProcess);
  return settings;
}

shell::Point centred_in(shell::Rect area, shell::Size size) {
  return {area.x + std::max(0, (area.width - size.width) / 2), area.y + std::max(0, (area.height - size.height) / 2)};
}

std::optional<shell::Rect> work_area_under_pointer() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return shell::Rect{area.x, area.y, area.width, area.height};
}

shell::WindowSettings dashboard_test_window_settings(std::string_view page) {
  shell::WindowSettings settings;
  settings.label = std::string(kDashboardLabel);
  settings.url = app_page_url(page);
  settings.title = "Zanvel Dashboard";
  settings.size = {920, 700};
  settings.decorated = true;
  settings.focused = false;
  settings.visible = true;
  return settings;
}

shell::WindowSettings overlay_window_settings(std::string_view label, std::string_view page, int width,
                                              int height) {
  shell::WindowSettings settings;
  settings.label = std::string(label);
  settings.url = app_page_url(page);
  settings.title = "Zanvel " + std::string(label);
  settings.size = {width, height};
  settings.skip_taskbar = true;
  settings.shadow = false;
  settings.resizable = false;
  settings.visible = false;
  settings.transparent = true;
  settings.decorated = false;
  settings.always_on_top = true;
  settings.focused = false;
  // The ink overlay runs model-written drawings: a web process of its own keeps what they cost
  // away from the island and the chat.
  settings.own_web_process = label == "ink";
  return settings;
}

shell::WindowSettings overlay_fixture_settings(std::string url, PhysicalRect physical, double scale) {
  double divisor = scale > 0 ? scale : 1.0;
  auto logical = [divisor](int value) { return static_cast<int>(std::lround(value / divisor)); };
  shell::WindowSettings settings;
  settings.label = std::string(kOverlayFixtureLabel);
  settings.url = std::move(url);
  settings.title = "Zanvel Overlay Fixture";
  settings.size = {logical(physical.width), logical(physical.height)};
  settings.position = shell::Point{logical(physical.x), logical(physical.y)};
  settings.decorated = false;
  settings.skip_taskbar = true;
  settings.shadow = false;
  settings.background = shell::Rgba{255, 0, 255, 255};
  return settings;
}

void OverlayRepublishers::run(shell::Shell& shell) const {
  for (const Republish& republish : republishers_) {
    republish(shell);
  }
}

std::expected<std::shared_ptr<shell::Window>, shell::ShellError> create_overlay_window(
    shell::Shell& shell, std::string_view label, std::string_view page, int width, int height) {
  if (auto existing = shell.window(label)) {
    return existing;
  }
  shell::WindowSettings settings = overlay_window_settings(label, page, width, height);
  settings.on_page_load = overlay_page_load(shell);
  return shell.create_window(std::move(settings));
}

std::optional<NativeWindow> read_active_window() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return std::nullopt;
  }
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  Atom property = XInternAtom(xdisplay, "_NET_ACTIVE_WINDOW", True);
  if (property == None) {
    return std::nullopt;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), property, 0, 1, False, XA_WINDOW, &type,
                                  &format, &count, &remaining, &data);
  std::optional<NativeWindow> active;
  if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
    NativeWindow id = *reinterpret_cast<unsigned long*>(data);
    if (id != 0) {
      active = id;
    }
  }
  if (data != nullptr) {
    XFree(data);
  }
  return active;
}

std::optional<NativeWindow> return_focus_window() {
  NativeWindow stored = g_return_focus.load();
  return stored == 0 ? std::nullopt : std::optional<NativeWindow>(stored);
}

void set_return_focus_window(NativeWindow window) { g_return_focus.store(window); }

std::int32_t to_physical_coordinate(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  double rounded = std::round(value);
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(rounded, low, high));
}

void place_overlay_window(shell::Window& window, double x, double y, int width, int height,
                          Interaction interaction, FocusRequest focus, const ActiveWindowReader& read_active) {
  bool take_focus = focus == FocusRequest::Take;
  (void)window.set_size({width, height});
  (void)window.set_position({to_physical_coordinate(x), to_physical_coordinate(y)});
  (void)window.set_focusable(take_focus);
  (void)window.set_click_through(interaction == Interaction::Interactive ? shell::ClickThrough::Off
                                                                          : shell::ClickThrough::On);
  if (!take_focus) {
    return;
  }
  if (auto own = window.native_handle()) {
    std::optional<NativeWindow> active = read_active();
    if (active && *active != *own) {
      set_return_focus_window(*active);
    }
  }
  (void)window.set_focus();
}

namespace {

// Set on the view while its window waits to be shown.
constexpr char kShowPendingKey[] = "zanvel-show-pending";

struct PendingShow {
  std::weak_ptr<shell::Window> window;
  FocusOnShow focus = FocusOnShow::Take;
  std::function<bool()> still_wanted;
  bool shown = false;
};

void show_now(WebKitWebView* view, PendingShow& pending) {
  if (std::exchange(pending.shown, true)) return;
  g_object_set_data(G_OBJECT(view), kShowPendingKey, nullptr);
  auto window = pending.window.lock();
  if (!window || window->is_closed()) return;
  if (pending.still_wanted && !pending.still_wanted()) return;
  (void)window->show();
  if (pending.focus == FocusOnShow::Take) (void)window->set_focus();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) show_now(view, *static_cast<PendingShow*>(data));
}

// The mark is drawn pixel by pixel, a few milliseconds at 256 px: once a run, on the main thread,
// and kept (every window holds its own reference).
GdkPixbuf* window_icon_image() {
  static GdkPixbuf* const icon = [] {
    shell::Image mark = context::product_mark(256);
    GBytes* bytes = g_bytes_new(mark.rgba.data(), mark.rgba.size());
    GdkPixbuf* made = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, mark.width, mark.height,
                                                mark.width * 4);
    g_bytes_unref(bytes);
    return made;
  }();
  return icon;
}

}  // namespace

void set_window_icon(shell::Window& window) {
  if (window.is_closed()) {
    log::write_line("app: window icon not set: window '" + window.label() + "' is closed");
    return;
  }
  GdkPixbuf* icon = window_icon_image();
  if (icon == nullptr) {
    log::write_line("app: window icon not set: the icon image could not be made");
    return;
  }
  gtk_window_set_icon(GTK_WINDOW(window.gtk_window()), icon);
}

void show_once_loaded(const std::shared_ptr<shell::Window>& window, FocusOnShow focus,
                      std::function<bool()> still_wanted) {
  g_object_set_data(G_OBJECT(window->web_view()), kShowPendingKey, GINT_TO_POINTER(1));
  g_signal_connect_data(window->web_view(), "load-changed", G_CALLBACK(on_load_changed),
                        new PendingShow{window, focus, std::move(still_wanted), false},
                        [](gpointer data, GClosure*) { delete static_cast<PendingShow*>(data); }, GConnectFlags(0));
}

bool show_pending(const shell::Window& window) {
  return !window.is_closed() && g_object_get_data(G_OBJECT(window.web_view()), kShowPendingKey) != nullptr;
}

void bring_forward(shell::Window& window) {
  (void)window.unminimize();
  if (show_pending(window)) return;
  (void)window.show();
  (void)window.set_focus();
}

void show_overlay(const std::shared_ptr<shell::Window>& window, bool created, std::function<bool()> still_wanted) {
  if (created) {
    show_once_loaded(window, FocusOnShow::Leave, std::move(still_wanted));
  } else if (!show_pending(*window)) {
    (void)window->show();
  }
}

}  // namespace zanvel::windows
