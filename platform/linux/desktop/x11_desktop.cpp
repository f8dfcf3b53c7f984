#include "platform/linux/desktop/x11_desktop.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>

#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "platform/linux/desktop/app_index.h"
#include "platform/linux/screen/monitors.h"

namespace zanvel::platform::desktop_port {

using desktop::InputActionError;

namespace {

constexpr std::uint32_t kAllDesktops = 0xffffffffu;

InputActionError gio_error(const char* context, GError* error) {
  bool denied = error != nullptr && (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
                                     g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED));
  InputActionError result = denied ? InputActionError::not_allowed(context)
                                   : InputActionError::failed(context, error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return result;
}

bool has_atom(const xcb_ewmh_get_atoms_reply_t& atoms, xcb_atom_t atom) {
  return std::find(atoms.atoms, atoms.atoms + atoms.atoms_len, atom) != atoms.atoms + atoms.atoms_len;
}

}  // namespace

std::string file_stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return name;
  return name.substr(0, dot);
}

std::string app_of_process(std::uint32_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  char target[PATH_MAX];
  ssize_t length = readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    std::string path(target, std::size_t(length));
    // A replaced binary reads "... (deleted)"; its name is still the app's.
    if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
    return file_stem(path);
  }
  std::ifstream comm(proc + "/comm");
  std::string name;
  if (std::getline(comm, name) && !name.empty()) return name;
  return "pid:" + std::to_string(pid);
}

desktop::PortResult<std::shared_ptr<X11Desktop>> X11Desktop::create(std::shared_ptr<x11::XConnection> x,
                                                                    std::shared_ptr<tabs::AtspiTabs> tabs) {
  std::shared_ptr<X11Desktop> port(new X11Desktop(std::move(x), std::move(tabs)));
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(port->x_->get(), &port->ewmh_);
  if (xcb_ewmh_init_atoms_replies(&port->ewmh_, cookies, nullptr) == 0) {
    return std::unexpected(InputActionError::failed("list windows", "EWMH atoms unavailable"));
  }
  return port;
}

X11Desktop::~X11Desktop() {
  if (ewmh_.connection != nullptr) xcb_ewmh_connection_wipe(&ewmh_);
}

std::optional<xcb_window_t> X11Desktop::active_window() {
  xcb_window_t active = XCB_NONE;
  if (xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, x_->screen_number()),
                                       &active, nullptr) == 0 ||
      active == XCB_NONE) {
    return std::nullopt;
  }
  return active;
}

std::string X11Desktop::title_of(xcb_window_t window) {
  std::string title;
  xcb_ewmh_get_utf8_strings_reply_t name{};
  if (xcb_ewmh_get_wm_name_reply(&ewmh_, xcb_ewmh_get_wm_name(&ewmh_, window), &name, nullptr)) {
    title.assign(name.strings, name.strings_len);
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
  } else {
    xcb_icccm_get_text_property_reply_t legacy{};
    if (xcb_icccm_get_wm_name_reply(x_->get(), xcb_icccm_get_wm_name(x_->get(), window), &legacy, nullptr)) {
      title.assign(legacy.name, legacy.name_len);
      xcb_icccm_get_text_property_reply_wipe(&legacy);
    }
  }
  return title;
}

std::optional<desktop::WindowInfo> X11Desktop::describe(xcb_window_t window, std::uint32_t desktop_now,
                                                        std::int32_t origin_x, std::int32_t origin_y) {
  xcb_ewmh_get_atoms_reply_t state{}, types{};
  bool minimized = false;
  if (xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, window), &state, nullptr)) {
    bool skip = has_atom(state, ewmh_._NET_WM_STATE_SKIP_TASKBAR);
    minimized = has_atom(state, ewmh_._NET_WM_STATE_HIDDEN);
    xcb_ewmh_get_atoms_reply_wipe(&state);
    if (skip) return std::nullopt;
  }
  if (xcb_ewmh_get_wm_window_type_reply(&ewmh_, xcb_ewmh_get_wm_window_type(&ewmh_, window), &types, nullptr)) {
    bool normal = has_atom(types, ewmh_._NET_WM_WINDOW_TYPE_NORMAL);
    xcb_ewmh_get_atoms_reply_wipe(&types);
    if (!normal) return std::nullopt;
  }
  std::uint32_t on_desktop = kAllDesktops;
  if (xcb_ewmh_get_wm_desktop_reply(&ewmh_, xcb_ewmh_get_wm_desktop(&ewmh_, window), &on_desktop, nullptr) &&
      on_desktop != kAllDesktops && on_desktop != desktop_now) {
    return std::nullopt;
  }
  std::string title = title_of(window);
  if (title.empty()) return std::nullopt;
  desktop::WindowInfo info;
  info.title = title;
  info.id = fmt::format("0x{:x}", window);
  std::uint32_t pid = 0;
  if (xcb_ewmh_get_wm_pid_reply(&ewmh_, xcb_ewmh_get_wm_pid(&ewmh_, window), &pid, nullptr)) info.pid = pid;
  info.app = info.pid != 0 ? app_of_process(info.pid) : "pid:0";
  info.minimized = minimized;
  x11::Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(x_->get(), xcb_get_geometry(x_->get(), window), nullptr));
  x11::Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
      x_->get(), xcb_translate_coordinates(x_->get(), window, x_->root(), 0, 0), nullptr));
  if (geometry && at && geometry->width > 0 && geometry->height > 0) {
    info.bounds = desktop::Rect{double(at->dst_x - origin_x), double(at->dst_y - origin_y),
                                double(geometry->width), double(geometry->height)};
  }
  return info;
}

desktop::PortResult<std::vector<desktop::WindowInfo>> X11Desktop::list_windows() {
  xcb_ewmh_get_windows_reply_t clients{};
  if (xcb_ewmh_get_client_list_stacking_reply(
          &ewmh_, xcb_ewmh_get_client_list_stacking(&ewmh_, x_->screen_number()), &clients, nullptr) == 0) {
    return std::unexpected(InputActionError::unavailable("list windows", "the window manager lists no windows"));
  }
  std::vector<xcb_window_t> stacking(clients.windows, clients.windows + clients.windows_len);
  xcb_ewmh_get_windows_reply_wipe(&clients);
  std::uint32_t desktop_now = 0;
  xcb_ewmh_get_current_desktop_reply(&ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, x_->screen_number()),
                                     &desktop_now, nullptr);
  std::int32_t origin_x = 0, origin_y = 0;
  if (auto layout = screen::read_monitors(*x_)) {
    origin_x = layout->origin_x;
    origin_y = layout->origin_y;
  }
  auto active = active_window();
  std::vector<desktop::WindowInfo> windows;
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    auto info = describe(*it, desktop_now, origin_x, origin_y);
    if (!info) continue;
    info->frontmost = active && *active == *it;
    windows.push_back(std::move(*info));
  }
  return windows;
}

std::optional<ForegroundWindow> X11Desktop::foreground_window() {
  auto active = active_window();
  if (!active) return std::nullopt;
  std::uint32_t pid = 0;
  if (!xcb_ewmh_get_wm_pid_reply(&ewmh_, xcb_ewmh_get_wm_pid(&ewmh_, *active), &pid, nullptr) || pid == 0) {
    return std::nullopt;
  }
  return ForegroundWindow{fmt::format("0x{:x}", *active), pid, app_of_process(pid), title_of(*active)};
}

std::optional<std::string> X11Desktop::frontmost_app() {
  auto front = foreground_window();
  if (!front) return std::nullopt;
  return front->app;
}

std::vector<desktop::AppEntry> X11Desktop::installed_apps() { return installed_apps_in(application_folders()); }

desktop::PortResult<void> X11Desktop::launch_app(const desktop::AppEntry& app) {
  GError* error = nullptr;
  GAppInfo* info = nullptr;
  if (app.target.ends_with(".desktop")) {
    info = G_APP_INFO(g_desktop_app_info_new_from_filename(app.target.c_str()));
    if (info == nullptr) return std::unexpected(InputActionError::failed("launch app", "no such app entry"));
  } else {
    info = g_app_info_create_from_commandline(app.target.c_str(), app.name.c_str(), G_APP_INFO_CREATE_NONE, &error);
    if (info == nullptr) return std::unexpected(gio_error("launch app", error));
  }
  bool launched = g_app_info_launch(info, nullptr, nullptr, &error);
  g_object_unref(info);
  if (!launched) return std::unexpected(gio_error("launch app", error));
  return {};
}

desktop::PortResult<void> X11Desktop::open_url(const std::string& url) {
  std::string trimmed(files::trim_unicode(url));
  if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) {
    return std::unexpected(InputActionError::failed("open url", "URL must start with http:// or https://"));
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(trimmed.c_str(), nullptr, &error)) {
    return std::unexpected(gio_error("open url", error));
  }
  return {};
}

desktop::PortResult<std::vector<tabs::BrowserWindow>> X11Desktop::browser_windows() {
  auto windows = list_windows();
  if (!windows) return std::unexpected(windows.error());
  std::vector<tabs::BrowserWindow> browsers;
  for (const auto& window : *windows) {
    auto browser = tabs_->browser_of(window.app);
    if (!browser || window.minimized || window.hidden) continue;
    browsers.push_back({window.id, window.pid, window.title, *browser});
  }
  return browsers;
}

void X11Desktop::bring_forward(const std::string& window_id) {
  const auto window = static_cast<xcb_window_t>(std::stoul(window_id, nullptr, 16));
  xcb_ewmh_request_change_active_window(&ewmh_, x_->screen_number(), window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                        XCB_CURRENT_TIME, XCB_NONE);
  xcb_flush(x_->get());
}

desktop::PortResult<std::vector<desktop::BrowserTab>> X11Desktop::list_tabs() {
  auto windows = browser_windows();
  if (!windows) return std::unexpected(windows.error());
  return tabs_->list(*windows);
}

desktop::PortResult<void> X11Desktop::switch_tab(const std::string& tab_id) {
  auto at = tabs_->locate(tab_id);
  if (!at) return std::unexpected(at.error());
  auto windows = browser_windows();
  if (!windows) return std::unexpected(windows.error());
  auto window = std::find_if(windows->begin(), windows->end(),
                             [&](const tabs::BrowserWindow& w) { return w.window_id == at->window_id; });
  if (window == windows->end()) {
    return std::unexpected(InputActionError::failed("switch tab", "Tab no longer exists; call list_tabs again"));
  }
  auto switched = tabs_->activate(*window, *at);
  bring_forward(at->window_id);
  return switched;
}

}  // namespace zanvel::platform::desktop_port
