#include "app/shell/window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/shell/page_guards.h"
#include "app/shell/shell_internals.h"
#include "core/json/writer.h"
#include "core/log/log.h"

namespace zanvel::shell {

void WindowAccess::set_widgets(Window& window, GtkWidget* widget, WebKitWebView* view,
                               PageLoadHandler on_load, std::optional<Size> fixed_size) {
  window.fixed_size_ = fixed_size;
  window.window_ = widget;
  window.view_ = view;
  window.on_page_load_ = std::move(on_load);
}

void WindowAccess::add_page_listener(Window& window, std::string_view event) {
  auto [entry, inserted] = window.page_listeners_.try_emplace(std::string(event), 0);
  ++entry->second;
}

void WindowAccess::remove_page_listener(Window& window, std::string_view event) {
  auto entry = window.page_listeners_.find(event);
  if (entry != window.page_listeners_.end() && --entry->second <= 0) {
    window.page_listeners_.erase(entry);
  }
}

void WindowAccess::destroyed(Window& window, Shell& shell) {
  if (window.window_ == nullptr) {
    // The Window itself is going away and destroyed its widgets; it is in no table any more.
    return;
  }
  window.forget_widgets();
  Shell::Internals::forget(shell, window);
}

void WindowAccess::page_load(Window& window, PageLoad load) {
  if (load == PageLoad::Started) {
    // A new document starts with no listeners of its own.
    window.page_listeners_.clear();
  }
  if (window.on_page_load_) {
    window.on_page_load_(window, load);
  }
}

namespace {

// What the GTK callbacks of one window need; owned by the GTK window, freed when it goes.
struct SignalData {
  Window* window;
  Shell* shell;
  Rgba background;
  bool transparent;
  std::function<void(Window&)> on_focus_out;
  std::function<void()> on_closed;

  static gboolean on_focus_out_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* signal = static_cast<SignalData*>(data);
    if (signal->on_focus_out) signal->on_focus_out(*signal->window);
    return FALSE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* signal = static_cast<SignalData*>(data);
    WindowAccess::destroyed(*signal->window, *signal->shell);
    if (auto closed = std::exchange(signal->on_closed, nullptr)) closed();
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    Window* window = static_cast<SignalData*>(data)->window;
    if (event == WEBKIT_LOAD_STARTED) {
      WindowAccess::page_load(*window, PageLoad::Started);
    } else if (event == WEBKIT_LOAD_FINISHED) {
      WindowAccess::page_load(*window, PageLoad::Finished);
    }
  }

  // A page whose web process ended (a crash, or the memory limit's kill) comes back fresh; the
  // core hears of it at once, as nothing the page owed it will come.
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
    auto* signal = static_cast<SignalData*>(data);
    Window* window = signal->window;
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded the memory limit"
                      : reason == WEBKIT_WEB_PROCESS_CRASHED             ? "it crashed"
                                                                         : "it was ended";
    log::write_line(fmt::format("shell: the web process of '{}' ended ({}); reloading", window->label(), why));
    webkit_web_view_reload(view);
    Shell::Internals::deliver_web_process_ended(*signal->shell, *window, why);
  }

  static gboolean on_draw(GtkWidget*, cairo_t* cairo, gpointer data) {
    auto* signal = static_cast<SignalData*>(data);
    const Rgba& color = signal->background;
    double alpha = signal->transparent ? 0.0 : color.alpha / 255.0;
    cairo_set_source_rgba(cairo, color.red / 255.0, color.green / 255.0, color.blue / 255.0, alpha);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cairo);
    return FALSE;
  }

  static void free_data(gpointer data, GClosure*) { delete static_cast<SignalData*>(data); }
};


GdkRGBA to_gdk(Rgba color) {
  return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

WebKitWebView* make_view(WebKitWebView* anchor, WebKitUserContentManager* manager, GlRendering rendering,
                         bool transparent, bool own_web_process) {
  WebKitSettings* settings = webkit_settings_new();
  // Composited frames through a CPU rasteriser redraw the whole view; plain drawing repaints
  // only what changed (a blink, a caret). Plain drawing never clears what a transparent page
  // stops covering, so transparent views keep composited frames.
  if (rendering == GlRendering::Software && !transparent) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // A canvas drawn through a CPU rasteriser's OpenGL costs more than one drawn in memory.
  if (rendering == GlRendering::Software) webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  WebKitWebView* view = nullptr;
  if (own_web_process) {
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(anchor),
                                        "user-content-manager", manager, "settings", settings, nullptr));
  } else {
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor, "user-content-manager",
                                        manager, "settings", settings, nullptr));
  }
  g_object_unref(settings);
  return view;
}

// A fixed size is held by equal minimum and maximum size hints on a window GTK counts as
// resizable: GTK's own non-resizable windows under a window manager miss some of their later
// resizes (shrinking most of all) and keep the old size.
void pin_size(GtkWindow* gtk, Size logical) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = logical.width;
  geometry.min_height = geometry.max_height = logical.height;
  gtk_window_set_geometry_hints(gtk, nullptr, &geometry, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void apply_flags(GtkWindow* gtk, const WindowSettings& settings) {
  gtk_window_set_title(gtk, settings.title.c_str());
  gtk_window_set_default_size(gtk, settings.size.width, settings.size.height);
  if (!settings.resizable) {
    pin_size(gtk, settings.size);
  } else if (settings.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = settings.min_size->width;
    geometry.min_height = settings.min_size->height;
    gtk_window_set_geometry_hints(gtk, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(gtk, settings.decorated);
  gtk_window_set_keep_above(gtk, settings.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk, settings.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk, settings.skip_taskbar);
  gtk_window_set_focus_on_map(gtk, settings.focused && settings.focusable);
  gtk_window_set_accept_focus(gtk, settings.focusable);
  if (settings.centered) {
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
  } else if (settings.position) {
    gtk_window_move(gtk, settings.position->x, settings.position->y);
  }
}

}  // namespace

std::expected<void, ShellError> build_window(Shell& shell, Window& window, WebKitWebView* anchor,
                                             const WindowSettings& settings) {
  GtkWidget* widget = gtk_window_new(settings.unmanaged ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk = GTK_WINDOW(widget);
  apply_flags(gtk, settings);
  auto* access = new SignalData{&window, &shell, settings.background.value_or(Rgba{255, 255, 255, 255}),
                                  settings.transparent, settings.on_focus_out, settings.on_closed};
  if (settings.transparent) {
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
    if (visual != nullptr) {
      gtk_widget_set_visual(widget, visual);
    }
  }
  gtk_widget_set_app_paintable(widget, TRUE);
  g_signal_connect_data(widget, "draw", G_CALLBACK(SignalData::on_draw), access, nullptr, G_CONNECT_DEFAULT);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitWebView* view =
      make_view(anchor, manager, shell.gl_rendering(), settings.transparent, settings.own_web_process);
  if (settings.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (settings.background) {
    GdkRGBA color = to_gdk(*settings.background);
    webkit_web_view_set_background_color(view, &color);
  }
  if (!settings.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(view), settings.size.width, settings.size.height);
  }
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));

  WindowAccess::set_widgets(window, widget, view, settings.on_page_load,
                            settings.resizable ? std::nullopt : std::optional<Size>(settings.size));
  Shell::Internals::attach_bridge(shell, window, manager);
  g_object_unref(manager);
  g_signal_connect(view, "load-changed", G_CALLBACK(SignalData::on_load_changed), access);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(SignalData::on_web_process_terminated), access);
  if (settings.on_focus_out) {
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(SignalData::on_focus_out_event), access);
  }
  guard_page(widget, view);
  g_signal_connect_data(widget, "destroy", G_CALLBACK(SignalData::on_destroy), access,
                        SignalData::free_data, G_CONNECT_DEFAULT);
  gtk_widget_show(GTK_WIDGET(view));
  webkit_web_view_load_uri(view, settings.url.c_str());
  if (settings.visible) {
    gtk_widget_show(widget);
  } else if (settings.realized_while_hidden) {
    gtk_widget_realize(widget);
  }
  return {};
}

Window::~Window() {
  if (window_ != nullptr) {
    GtkWidget* widget = window_;
    forget_widgets();
    gtk_widget_destroy(widget);
  }
}

void Window::forget_widgets() {
  window_ = nullptr;
  view_ = nullptr;
  page_listeners_.clear();
}

std::expected<void, ShellError> Window::require_open() const {
  if (window_ == nullptr) {
    return std::unexpected(ShellError{fmt::format("window '{}' is closed", label_)});
  }
  return {};
}

#define ZANVEL_REQUIRE_OPEN()            \
  if (auto open = require_open(); !open) \
  return std::unexpected(open.error())

std::expected<void, ShellError> Window::show() {
  ZANVEL_REQUIRE_OPEN();
  gtk_widget_show(window_);
  return {};
}

std::expected<void, ShellError> Window::hide() {
  ZANVEL_REQUIRE_OPEN();
  gtk_widget_hide(window_);
  return {};
}

std::expected<void, ShellError> Window::close() {
  if (window_ != nullptr) {
    gtk_widget_destroy(window_);
  }
  return {};
}

std::expected<void, ShellError> Window::center() {
  ZANVEL_REQUIRE_OPEN();
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return std::unexpected(ShellError{"no monitor to centre on"});
  }
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  // A fixed size that was just changed is not in GTK's size before the window manager answers.
  if (fixed_size_) {
    width = fixed_size_->width;
    height = fixed_size_->height;
  } else {
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  }
  gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return {};
}

std::expected<void, ShellError> Window::unminimize() {
  ZANVEL_REQUIRE_OPEN();
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

std::expected<void, ShellError> Window::set_focus() {
  ZANVEL_REQUIRE_OPEN();
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

std::expected<void, ShellError> Window::set_always_on_top(bool on_top) {
  ZANVEL_REQUIRE_OPEN();
  gtk_window_set_keep_above(GTK_WINDOW(window_), on_top);
  return {};
}

std::expected<void, ShellError> Window::set_focusable(bool focusable) {
  ZANVEL_REQUIRE_OPEN();
  gtk_window_set_accept_focus(GTK_WINDOW(window_), focusable);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), focusable);
  return {};
}

std::expected<void, ShellError> Window::set_title(std::string_view title) {
  ZANVEL_REQUIRE_OPEN();
  gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
  return {};
}

std::expected<void, ShellError> Window::set_size(Size logical) {
  ZANVEL_REQUIRE_OPEN();
  if (logical.width <= 0 || logical.height <= 0) {
    return std::unexpected(ShellError{fmt::format("invalid size {}x{}", logical.width, logical.height)});
  }
  if (fixed_size_) {
    fixed_size_ = logical;
    pin_size(GTK_WINDOW(window_), logical);
    gtk_widget_set_size_request(GTK_WIDGET(view_), logical.width, logical.height);
    // A fixed-size window keeps at least its default size: without this it never shrinks.
    gtk_window_set_default_size(GTK_WINDOW(window_), logical.width, logical.height);
  }
  gtk_window_resize(GTK_WINDOW(window_), logical.width, logical.height);
  return {};
}

std::expected<void, ShellError> Window::set_position(Point physical) {
  ZANVEL_REQUIRE_OPEN();
  int scale = std::max(1, gtk_widget_get_scale_factor(window_));
  gtk_window_move(GTK_WINDOW(window_), physical.x / scale, physical.y / scale);
  return {};
}

std::expected<void, ShellError> Window::set_click_through(ClickThrough mode) {
  ZANVEL_REQUIRE_OPEN();
  if (mode == ClickThrough::Off) {
    gtk_widget_input_shape_combine_region(window_, nullptr);
    return {};
  }
  return set_click_through_outside({});
}

std::expected<void, ShellError> Window::set_click_through_outside(const std::vector<Rect>& interactive) {
  ZANVEL_REQUIRE_OPEN();
  // The X11 input shape: pointer events reach the window only inside the region.
  cairo_region_t* region = cairo_region_create();
  for (const Rect& rect : interactive) {
    cairo_rectangle_int_t area{rect.x, rect.y, rect.width, rect.height};
    cairo_region_union_rectangle(region, &area);
  }
  gtk_widget_input_shape_combine_region(window_, region);
  cairo_region_destroy(region);
  return {};
}

std::expected<void, ShellError> Window::load_url(std::string_view url) {
  ZANVEL_REQUIRE_OPEN();
  auto colon = url.find(':');
  if (colon == std::string_view::npos || !Shell::Internals::has_scheme(*shell_, url.substr(0, colon))) {
    return std::unexpected(ShellError{fmt::format("not a page of the shell: {}", url)});
  }
  webkit_web_view_load_uri(view_, std::string(url).c_str());
  return {};
}

std::expected<void, ShellError> Window::set_background(Rgba color) {
  ZANVEL_REQUIRE_OPEN();
  GdkRGBA gdk = to_gdk(color);
  webkit_web_view_set_background_color(view_, &gdk);
  gtk_widget_queue_draw(window_);
  return {};
}

std::expected<Point, ShellError> Window::outer_position() const {
  ZANVEL_REQUIRE_OPEN();
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) {
    return std::unexpected(ShellError{fmt::format("window '{}' is not realised", label_)});
  }
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  int scale = std::max(1, gtk_widget_get_scale_factor(window_));
  return Point{frame.x * scale, frame.y * scale};
}

std::expected<Point, ShellError> Window::inner_position() const {
  ZANVEL_REQUIRE_OPEN();
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr) {
    return std::unexpected(ShellError{fmt::format("window '{}' is not realised", label_)});
  }
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  int scale = std::max(1, gtk_widget_get_scale_factor(window_));
  return Point{x * scale, y * scale};
}

std::expected<Size, ShellError> Window::inner_size() const {
  ZANVEL_REQUIRE_OPEN();
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  int scale = std::max(1, gtk_widget_get_scale_factor(window_));
  return Size{width * scale, height * scale};
}

std::expected<double, ShellError> Window::scale_factor() const {
  ZANVEL_REQUIRE_OPEN();
  return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

std::expected<bool, ShellError> Window::is_visible() const {
  ZANVEL_REQUIRE_OPEN();
  return static_cast<bool>(gtk_widget_get_visible(window_));
}

std::expected<std::uint64_t, ShellError> Window::native_handle() const {
  ZANVEL_REQUIRE_OPEN();
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) {
    return std::unexpected(ShellError{fmt::format("window '{}' has no X11 window", label_)});
  }
  return static_cast<std::uint64_t>(gdk_x11_window_get_xid(gdk));
}

std::expected<std::string, ShellError> Window::current_url() const {
  ZANVEL_REQUIRE_OPEN();
  const char* uri = webkit_web_view_get_uri(view_);
  return std::string(uri == nullptr ? "" : uri);
}

std::expected<Image, ShellError> Window::capture() const {
  ZANVEL_REQUIRE_OPEN();
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk == nullptr || !gtk_widget_get_visible(window_)) {
    return std::unexpected(ShellError{fmt::format("window '{}' is not shown", label_)});
  }
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  int width = gdk_window_get_width(gdk);
  int height = gdk_window_get_height(gdk);
  // Read the screen, not the window: what the compositor shows, transparency included.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
  if (pixbuf == nullptr) {
    return std::unexpected(ShellError{fmt::format("cannot read the pixels of window '{}'", label_)});
  }
  Image image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  for (int row = 0; row < image.height; ++row) {
    const guchar* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    for (int column = 0; column < image.width; ++column) {
      const guchar* pixel = line + column * channels;
      image.rgba.insert(image.rgba.end(), {pixel[0], pixel[1], pixel[2], channels == 4 ? pixel[3] : guchar{255}});
    }
  }
  g_object_unref(pixbuf);
  return image;
}

std::expected<void, ShellError> Window::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  ZANVEL_REQUIRE_OPEN();
  auto listening = page_listeners_.find(event);
  if (listening == page_listeners_.end() || listening->second <= 0) {
    return {};
  }
  std::string script = fmt::format("window.__zanvelShell && window.__zanvelShell.__deliver({}, {});",
                                   json::write_compact(nlohmann::ordered_json(std::string(event))),
                                   json::write_compact(payload));
  return run_script(script);
}

std::expected<void, ShellError> Window::run_script(std::string_view script) {
  ZANVEL_REQUIRE_OPEN();
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

std::expected<void, ShellError> Window::start_dragging() {
  ZANVEL_REQUIRE_OPEN();
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  if (pointer == nullptr) {
    return std::unexpected(ShellError{"no pointer to drag with"});
  }
  // The page asks after its press; on a busy machine the button may be up again by now, and the
  // window manager would then move the window with the pointer until the next click. The
  // server's button state now decides.
  GdkModifierType buttons{};
  gdk_device_get_state(pointer, gtk_widget_get_window(window_), nullptr, &buttons);
  if ((buttons & GDK_BUTTON1_MASK) == 0) {
    return {};
  }
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  return {};
}

}  // namespace zanvel::shell
