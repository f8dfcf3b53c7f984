// The whole assistant at rest, as a user runs it: the zanvel program in a scratch home, beside a
// bare GTK 3 program with an AppIndicator tray icon and one transparent WebKitGTK window on a
// static page (the floor for this toolkit), both in this run. This process stands in for the
// desktop's StatusNotifier host, so both tray icons are shown, and opens the chat from the app's
// tray menu as a user would. Each span is summed over the program and every process below it
// (web and network processes): context switches a second for each thread name and in all,
// threads created, CPU as a share of one core, and PSS. Three states: at rest; the chat window
// open and idle; 5 s after the chat window was closed again.
// Each state counts the paints that reach each program's windows (X Damage) and the area they
// damage. In each state, bare stepping programs then show the toolkit's floor for
// those paints: for each window of the app that painted, one whose page redraws a canvas of that
// window's face as many times a second as the window painted, in a window of its size and
// transparency (the island's dozing face in its steps; the chat's faces blinking).
// Then the memory at rest, one program after the other under the same display: the app's PSS
// beside that of Debian's MiniBrowser on the same static page, each summed over its processes.
// Goals: at rest the CPU in all at most 1x that of the bare stepping floors for its paints, the
// clock thread, each runtime worker and each blocking-pool thread at most 2 wake-ups a second, no
// thread created in the app's own process and no more in its web engine's processes than the
// floors' engines made; the chat open and idle, the CPU at most 1x its stepping floors'; after
// the chat closed, the at-rest goals again, against stepping floors for that span's own paints (the
// island's face plays its tricks at random times, so another span's paints are no floor for it);
// the app's PSS at rest at most 1.3x MiniBrowser's. Where the app did not paint, its floor is the
// bare static page's.
// Last, the app once more, after a user went through every dashboard page and opened the chat,
// both closed again: its PSS within two minutes of the last close, beside MiniBrowser's, at most
// 1.3x.
// Run under a display: scripts/with-display.sh build/bench/app_idle [seconds]
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/desktop_apps.h"
#include "bench/idle_figures.h"
#include "bench/window_paints.h"
#include "build_paths.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using zanvel::bench::SpanFigures;

constexpr double kCpuOverFloorGoal = 1.0;
constexpr double kPoolWakeGoal = 2.0;
constexpr auto kSettle = 10s;
constexpr auto kAfterClose = 5s;
constexpr double kPssGoal = 1.3;
constexpr int kPssLooks = 5;
constexpr int kPssRounds = 3;
constexpr const char* kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

constexpr const char* kStaticPage =
    "<!doctype html><html><body style=\"background:transparent;color:#ddd;font:14px sans-serif\">"
    "<h1>A static page</h1><p>Nothing here moves.</p></body></html>";

// The face that each window of the app shows, by its title, in CSS pixels, and how its paints
// come: the island's dozing face paints each drawn step alone; the chat window's faces blink
// together, a blink of 0.16 s drawn as 4 paints 40 ms apart.
struct WindowFace {
  const char* title;
  int width;
  int height;
  int paints_together;
};
constexpr WindowFace kWindowFaces[] = {{"Zanvel", 32, 28, 1}, {"Zanvel Chat", 42, 42, 4}};
constexpr int kPaintsTogetherGapMs = 40;

// One canvas of a face's size whose two eyes move by half a pixel at each paint, `rate` paints a
// second in groups of `together` paints 40 ms apart, each drawn at once from its timer.
std::string stepping_page(double rate, int width, int height, int together) {
  return fmt::format(
      "<!doctype html><html><body style=\"background:transparent;margin:40px\">"
      "<canvas id=\"face\" width=\"{0}\" height=\"{1}\" style=\"width:{0}px;height:{1}px\"></canvas>"
      "<script>"
      "const ctx = document.getElementById('face').getContext('2d');"
      "let low = false;"
      "function step() {{"
      "  low = !low;"
      "  ctx.clearRect(0, 0, {0}, {1});"
      "  ctx.fillStyle = '#ffffff';"
      "  ctx.beginPath();"
      "  ctx.ellipse({0} / 2 - {0} / 5, {1} / 2 + (low ? 0.5 : 0), {0} / 7, {1} / 5, 0, 0, 2 * Math.PI);"
      "  ctx.ellipse({0} / 2 + {0} / 5, {1} / 2 + (low ? 0.5 : 0), {0} / 7, {1} / 5, 0, 0, 2 * Math.PI);"
      "  ctx.fill();"
      "}}"
      "function group() {{"
      "  for (let i = 0; i < {3}; ++i) setTimeout(step, i * {4});"
      "  setTimeout(group, 1000 * {3} / {2});"
      "}}"
      "group();"
      "</script></body></html>",
      width, height, rate, together, kPaintsTogetherGapMs);
}

// ---- the floor: a bare tray icon and one transparent web view ----

int run_floor(const std::string& page, int width, int height, bool transparent) {
  gtk_init(nullptr, nullptr);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Quit"));
  gtk_widget_show_all(menu);
  AppIndicator* indicator =
      app_indicator_new("zanvel-bench-floor", "dialog-information", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_menu(indicator, GTK_MENU(menu));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKitGTK window");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* view = webkit_web_view_new();
  if (transparent) {
    gtk_widget_set_app_paintable(window, TRUE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
      gtk_widget_set_visual(window, visual);
    }
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// ---- the StatusNotifier host stand-in ----

struct Item {
  std::string bus_name;
  std::string path;
  unsigned pid = 0;
};

class WatcherStandIn {
 public:
  bool start() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<bool> owned;
    auto started = owned.get_future();
    thread_ = std::thread([this, &owned] { run(owned); });
    return started.get();
  }

  ~WatcherStandIn() {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    if (loop_ != nullptr) g_main_loop_unref(loop_);
    if (context_ != nullptr) g_main_context_unref(context_);
  }

  // The item that the process `pid` registered, once it has.
  std::optional<Item> item_of(unsigned pid) {
    std::lock_guard lock(mutex_);
    for (const auto& item : items_) {
      if (item.pid == pid) return item;
    }
    return std::nullopt;
  }

 private:
  static constexpr const char* kInterface =
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
      "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
      "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
      "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
      "<property name='ProtocolVersion' type='i' access='read'/>"
      "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
      "</interface></node>";

  void run(std::promise<bool>& owned) {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&WatcherStandIn::on_call, &WatcherStandIn::on_property, nullptr, {}};
    bool ok = bus != nullptr && info != nullptr &&
              g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this,
                                                nullptr, nullptr) != 0;
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      guint32 result = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      ok = result == 1;
    }
    owned.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    if (info != nullptr) g_dbus_node_info_unref(info);
    if (bus != nullptr) g_object_unref(bus);
    g_main_context_pop_thread_default(context_);
  }

  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<WatcherStandIn*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      Item item;
      // The item gives either its path (on the sender's name) or a bus name (at the usual path).
      if (service[0] == '/') {
        item = {sender, service, 0};
      } else {
        item = {service, "/StatusNotifierItem", 0};
      }
      GVariant* pid = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (pid != nullptr) {
        g_variant_get(pid, "(u)", &item.pid);
        g_variant_unref(pid);
      }
      {
        std::lock_guard lock(self->mutex_);
        self->items_.push_back(item);
      }
      g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                    "StatusNotifierItemRegistered",
                                    g_variant_new("(s)", (item.bus_name + item.path).c_str()), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError**, gpointer data) {
    auto* self = static_cast<WatcherStandIn*>(data);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    std::lock_guard lock(self->mutex_);
    for (const auto& item : self->items_) g_variant_builder_add(&names, "s", (item.bus_name + item.path).c_str());
    return g_variant_builder_end(&names);
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Item> items_;
};

// ---- driving the app as a user ----

// The id of the menu entry labelled `label` in a dbusmenu layout, searched depth first.
std::optional<int> find_entry(GVariant* layout, const std::string& label) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  std::optional<int> found;
  const gchar* text = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &text) && label == text) found = id;
  for (gsize i = 0; !found && i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    found = find_entry(child, label);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
  return found;
}

// Clicks the entry `label` of the item's tray menu, as a host does when the user picks it.
bool click_tray_entry(const Item& item, const std::string& label) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  bool clicked = false;
  GVariant* menu = g_dbus_connection_call_sync(
      bus, item.bus_name.c_str(), item.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  if (menu != nullptr) {
    GVariant* boxed = nullptr;
    g_variant_get(menu, "(v)", &boxed);
    const std::string menu_path = g_variant_get_string(boxed, nullptr);
    g_variant_unref(boxed);
    const gchar* wanted[] = {"label", nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, item.bus_name.c_str(), menu_path.c_str(), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii^as)", 0, -1, wanted), G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply != nullptr) {
      guint32 revision = 0;
      GVariant* layout = nullptr;
      g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
      if (auto id = find_entry(layout, label)) {
        GVariant* done = g_dbus_connection_call_sync(
            bus, item.bus_name.c_str(), menu_path.c_str(), "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, nullptr);
        clicked = done != nullptr;
        if (done != nullptr) g_variant_unref(done);
      }
      g_variant_unref(layout);
      g_variant_unref(reply);
    }
    g_variant_unref(menu);
  }
  g_object_unref(bus);
  return clicked;
}

std::vector<unsigned long> window_property(Display* display, Window window, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual, &format,
                         &count, &left, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      auto* longs = reinterpret_cast<unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    XFree(data);
  }
  return values;
}

std::string window_title(Display* display, Window window) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &actual, &format, &count, &left,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// The managed window titled `title`, as the window manager lists it.
std::optional<Window> find_window(Display* display, const std::string& title) {
  for (unsigned long window :
       window_property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (window_title(display, window) == title) return window;
  }
  return std::nullopt;
}

template <class Condition>
bool wait_for(Condition condition, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// Asks the window manager to close `window`, as its close button does.
void close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // from a pager or other direct user action
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

// ---- the run ----

pid_t start_program(const std::string& path, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extra_environment) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string line = *entry;
    bool replaced = false;
    for (const auto& extra : extra_environment) {
      if (line.substr(0, line.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) replaced = true;
    }
    if (!replaced) environment.push_back(line);
  }
  environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& line : environment) envp.push_back(line.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return 0;
  return pid;
}

void stop_program(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // Waits on the process's own descriptor for its end, 5 s at most, then kills it.
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process >= 0) {
    pollfd end{process, POLLIN, 0};
    (void)::poll(&end, 1, 5000);
    ::close(process);
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

void print_rows(const SpanFigures& figures) {
  for (const auto& row : figures.rows) {
    if (row.switches_per_second < 0.05) continue;
    std::printf("    %-16s %-26s x%-3d %8.1f /s  (%.1f /s each)\n", row.process.c_str(), row.name.c_str(), row.threads,
                row.switches_per_second, row.switches_per_second / row.threads);
  }
}

void print_totals(const char* who, const SpanFigures& figures) {
  std::printf("  %s: %.2f %% of one core, %.1f context switches/s in all, %d threads created (%d in the web engine's "
              "processes), PSS %.0f MiB\n",
              who, figures.cpu_percent, figures.switches_per_second, figures.threads_created, figures.created_in_engine,
              figures.pss_mib);
  if (figures.created_names.empty()) return;
  std::printf("    created:");
  for (const auto& [name, count] : figures.created_names) std::printf(" %s x%d", name.c_str(), count);
  std::printf("\n");
}

// What the toolkit itself costs for a state's paints: the CPU of the bare programs that paint as
// the app's windows did, and the threads their web engines created.
struct ToolkitFloor {
  std::string what;
  double cpu_percent = 0;
  int engine_threads_created = 0;
};

// The app's CPU against the floor's; prints it with both figures. True when met.
bool cpu_goal(const SpanFigures& app, const ToolkitFloor& floor) {
  const double ratio = floor.cpu_percent > 0 ? app.cpu_percent / floor.cpu_percent : 0;
  const bool met = floor.cpu_percent > 0 && ratio <= kCpuOverFloorGoal;
  std::printf("  goal: %-38s %8.2f %-9s (at most %.1fx; %.2f %% core against %.2f %% for %s): %s\n",
              "CPU in all / the toolkit's floor", ratio, "x", kCpuOverFloorGoal, app.cpu_percent, floor.cpu_percent,
              floor.what.c_str(), verdict(met));
  return met;
}

// The at-rest goals; prints each against its figure. True when all are met.
bool rest_goals(const SpanFigures& app, const ToolkitFloor& floor) {
  bool all = cpu_goal(app, floor);
  auto goal = [&all](const std::string& what, double figure, double limit, const char* unit) {
    const bool met = figure <= limit;
    all = all && met;
    std::printf("  goal: %-38s %8.2f %-9s (at most %.1f): %s\n", what.c_str(), figure, unit, limit, verdict(met));
  };
  goal("zanvel-clock wake-ups", app.per_thread("zanvel-clock"), kPoolWakeGoal, "/s");
  goal("each zanvel-rt-N wake-ups", app.per_thread("zanvel-rt-N"), kPoolWakeGoal, "/s");
  goal("each zanvel-blk-N wake-ups", app.per_thread("zanvel-blk-N"), kPoolWakeGoal, "/s");
  goal("threads created by the app's process", app.threads_created - app.created_in_engine, 0, "");
  const bool engine_met = app.created_in_engine <= floor.engine_threads_created;
  all = all && engine_met;
  std::printf("  goal: %-38s %8d %-9s (at most %d, what %s made): %s\n", "threads created by its web engine",
              app.created_in_engine, "", floor.engine_threads_created, floor.what.c_str(), verdict(engine_met));
  return all;
}

// One state's figures: for each measured program, its tree's figures and its windows' paints.
struct StateFigures {
  std::vector<SpanFigures> trees;
  std::vector<std::vector<zanvel::bench::WindowPaintFigures>> paints;

  double paints_per_second(std::size_t program) const {
    long paints = 0;
    for (const auto& window : this->paints[program]) paints += window.paints;
    return static_cast<double>(paints) / trees[program].seconds;
  }
};

StateFigures measure_state(Display* watching, const std::vector<int>& programs, std::chrono::seconds span) {
  std::set<int> pids;
  for (int program : programs) {
    for (int pid : zanvel::bench::process_tree(program)) pids.insert(pid);
  }
  zanvel::bench::WindowPaints paints(watching, pids);
  StateFigures figures;
  figures.trees = zanvel::bench::measure_span(programs, span, [&paints] { paints.look(); });
  const auto windows = paints.figures();
  for (int program : programs) {
    const auto tree = zanvel::bench::process_tree(program);
    auto& own = figures.paints.emplace_back();
    for (const auto& window : windows) {
      if (std::find(tree.begin(), tree.end(), window.pid) != tree.end()) own.push_back(window);
    }
  }
  return figures;
}

void print_paints(const std::vector<zanvel::bench::WindowPaintFigures>& windows, double seconds) {
  for (const auto& window : windows) {
    std::printf("    paints of window '%s' (%dx%d): %.2f /s (%.2f /s of the whole window), %.0f px damaged a paint, "
                "largest %dx%d\n",
                window.title.c_str(), window.width, window.height, static_cast<double>(window.paints) / seconds,
                static_cast<double>(window.whole_window_paints) / seconds,
                window.damaged_pixels / static_cast<double>(window.paints), window.largest_width,
                window.largest_height);
  }
}

// Prints program `index` of `state` as `who`.
void report_program(const char* who, const StateFigures& state, std::size_t index) {
  print_totals(who, state.trees[index]);
  print_paints(state.paints[index], state.trees[index].seconds);
  print_rows(state.trees[index]);
}

void report(const char* state_name, const StateFigures& state) {
  std::printf("\n%s, over %.1f s:\n", state_name, state.trees[0].seconds);
  report_program("app", state, 0);
  report_program("floor (bare GTK + AppIndicator + WebKitGTK, static page)", state, 1);
}

// A bare program for each window of the app that painted in `state`: its page redraws one canvas
// of that window's face as many times a second as the window painted, in a window of the same
// size and transparency. They are measured together beside the app, which stays in the state,
// and stopped again. Prints each and returns their sum, the state's floor; where the app did not
// paint, the floor is the bare static page's, measured beside the app in `state`.
ToolkitFloor measure_bare_stepping(Display* watching, pid_t app, const StateFigures& state,
                                   const std::vector<std::string>& environment, std::chrono::seconds span) {
  std::vector<int> programs{app};
  std::vector<std::string> labels;
  for (const auto& window : state.paints[0]) {
    const auto face = std::find_if(std::begin(kWindowFaces), std::end(kWindowFaces),
                                   [&](const WindowFace& known) { return window.title == known.title; });
    if (face == std::end(kWindowFaces)) {
      std::printf("\n  no stepping floor for window '%s': its face is not known\n", window.title.c_str());
      continue;
    }
    const double rate = static_cast<double>(window.paints) / state.trees[0].seconds;
    const pid_t stepping = start_program(
        "/proc/self/exe",
        {"--floor-stepping", fmt::format("{:.3f}", rate), std::to_string(window.width), std::to_string(window.height),
         std::to_string(face->width), std::to_string(face->height), std::to_string(face->paints_together),
         window.depth == 32 ? "transparent" : "opaque"},
        environment);
    if (stepping == 0) {
      std::fprintf(stderr, "app idle: cannot start a stepping floor\n");
      continue;
    }
    programs.push_back(stepping);
    labels.push_back(fmt::format("floor stepping for '{}' (a {}x{} canvas redrawn {:.2f} times a second, {} at a "
                                 "time, in a {} {}x{} window)",
                                 window.title, face->width, face->height, rate, face->paints_together,
                                 window.depth == 32 ? "transparent" : "opaque", window.width, window.height));
  }
  if (programs.size() == 1) {
    std::printf("\n  the app did not paint: its floor is the bare static page's\n");
    return {"the static page", state.trees[1].cpu_percent, state.trees[1].created_in_engine};
  }
  std::this_thread::sleep_for(kSettle);
  const auto floors = measure_state(watching, programs, span);
  std::printf("\n  The bare stepping floors (bare GTK + AppIndicator + WebKitGTK, as many paints as the app's windows "
              "above), over %.1f s:\n",
              floors.trees[0].seconds);
  ToolkitFloor floor{"the stepping floors", 0, 0};
  for (std::size_t index = 1; index < programs.size(); ++index) {
    report_program(labels[index - 1].c_str(), floors, index);
    floor.cpu_percent += floors.trees[index].cpu_percent;
    floor.engine_threads_created += floors.trees[index].created_in_engine;
  }
  const double sum = floor.cpu_percent;
  report_program("app (still in this state)", floors, 0);
  std::printf("  the toolkit's floor for those paints: %.2f %% core, %d threads created by its web engines (the app "
              "%.2f %% core, then %.2f %%)\n",
              sum, floor.engine_threads_created, state.trees[0].cpu_percent, floors.trees[0].cpu_percent);
  // A share of one core is 10 ms of CPU a second for each percent.
  double floor_paints = 0;
  for (std::size_t index = 1; index < programs.size(); ++index) floor_paints += floors.paints_per_second(index);
  std::printf("  CPU a paint: the app %.1f ms, the floors %.1f ms\n",
              10 * state.trees[0].cpu_percent / state.paints_per_second(0), 10 * sum / floor_paints);
  for (std::size_t index = 1; index < programs.size(); ++index) stop_program(programs[index]);
  return floor;
}

// ---- the memory at rest, each program alone ----

struct ProcessPss {
  std::string name;
  double mib = 0;
  double uss_mib = 0;
};

// The PSS of `root`'s tree, per process, at the look whose total is the median of kPssLooks
// looks a second apart.
std::vector<ProcessPss> median_pss(int root) {
  std::vector<std::vector<ProcessPss>> looks;
  for (int look = 0; look < kPssLooks; ++look) {
    if (look > 0) std::this_thread::sleep_for(1s);
    auto& processes = looks.emplace_back();
    for (int pid : zanvel::bench::process_tree(root)) {
      processes.push_back({zanvel::bench::read_first_line(fmt::format("/proc/{}/comm", pid)), zanvel::bench::pss_mib(pid),
                           zanvel::bench::uss_mib(pid)});
    }
  }
  auto total = [](const std::vector<ProcessPss>& processes) {
    double sum = 0;
    for (const auto& process : processes) sum += process.mib;
    return sum;
  };
  std::sort(looks.begin(), looks.end(), [&](const auto& a, const auto& b) { return total(a) < total(b); });
  return looks[looks.size() / 2];
}

// Prints `who`'s processes, PSS and USS, and returns their PSS in all.
double print_pss(const char* who, const std::vector<ProcessPss>& processes) {
  double sum = 0;
  double uss = 0;
  std::printf("  %s:\n", who);
  for (const auto& process : processes) {
    std::printf("    %-24s PSS %7.1f MiB  USS %7.1f MiB\n", process.name.c_str(), process.mib, process.uss_mib);
    sum += process.mib;
    uss += process.uss_mib;
  }
  std::printf("    %-24s PSS %7.1f MiB  USS %7.1f MiB\n", "in all", sum, uss);
  return sum;
}

// Starts a program, waits until `ready` holds for it, lets it settle and reads its PSS; stops it.
template <class Ready>
std::optional<std::vector<ProcessPss>> pss_alone(const std::string& path, const std::vector<std::string>& arguments,
                                                 const std::vector<std::string>& environment, Ready ready) {
  const pid_t pid = start_program(path, arguments, environment);
  if (pid == 0) return std::nullopt;
  std::optional<std::vector<ProcessPss>> figures;
  if (wait_for([&] { return ready(pid); }, 60s)) {
    std::this_thread::sleep_for(kSettle);
    figures = median_pss(pid);
  }
  stop_program(pid);
  return figures;
}

bool has_web_process(int root) {
  for (int pid : zanvel::bench::process_tree(root)) {
    if (zanvel::bench::read_first_line(fmt::format("/proc/{}/comm", pid)).starts_with("WebKitWebProces")) return true;
  }
  return false;
}

// The app at rest and MiniBrowser on the static page, each alone, in turn for kPssRounds rounds:
// other programs on the machine share their libraries' pages, and so their PSS, as they come and
// go (USS, printed beside it, does not move with them). Prints each and the goal over the rounds'
// sums.
bool compare_pss(WatcherStandIn& watcher, const std::string& home, const std::vector<std::string>& environment) {
  std::printf("\nPSS at rest, one program after the other (median of %d looks a second apart):\n", kPssLooks);
  const std::string page = home + "/static.html";
  std::ofstream(page) << kStaticPage;
  auto tray_shown = [&watcher](pid_t pid) { return watcher.item_of(static_cast<unsigned>(pid)).has_value(); };
  double app_sum = 0;
  double mini_sum = 0;
  for (int round = 1; round <= kPssRounds; ++round) {
    const auto app = pss_alone(ZANVEL_BINARY, {}, environment, tray_shown);
    const auto mini = pss_alone(kMiniBrowser, {"file://" + page}, environment, has_web_process);
    if (!app || !mini) {
      std::printf("  %s did not come up\n", !app ? "the app" : kMiniBrowser);
      return false;
    }
    std::printf(" round %d\n", round);
    const double app_mib = print_pss("app (island dozing, tray, no window open)", *app);
    const double mini_mib = print_pss("MiniBrowser (Debian's, on the static page)", *mini);
    std::printf("  app / MiniBrowser: %.2fx\n", app_mib / mini_mib);
    app_sum += app_mib;
    mini_sum += mini_mib;
  }
  const bool met = app_sum <= kPssGoal * mini_sum;
  std::printf("  goal: %-38s %8.2f %-9s (at most %.1f): %s\n", "app PSS / MiniBrowser PSS", app_sum / mini_sum, "x",
              kPssGoal, verdict(met));
  return met;
}

// ---- the memory at rest after the windows were used ----

// The last window closed this long before the look at the app's memory, which must be back
// within two minutes; the looks take kPssLooks seconds more.
constexpr auto kAfterLastClose = 114s;
constexpr auto kPageShown = 2s;

// The first element under `node`, `depth` levels down at most, named `name`; a new reference or null.
AtspiAccessible* accessible_named(AtspiAccessible* node, const std::string& name, int depth) {
  gchar* own = atspi_accessible_get_name(node, nullptr);
  const bool found = own != nullptr && name == own;
  g_free(own);
  if (found) return ATSPI_ACCESSIBLE(g_object_ref(node));
  if (depth == 0) return nullptr;
  const gint children = atspi_accessible_get_child_count(node, nullptr);
  AtspiAccessible* hit = nullptr;
  for (gint i = 0; i < children && hit == nullptr; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    hit = accessible_named(child, name, depth - 1);
    g_object_unref(child);
  }
  return hit;
}

// The element named `name` in the window titled `title` of the process `pid`; a new reference or null.
AtspiAccessible* find_in_window(pid_t pid, const std::string& title, const std::string& name) {
  return zanvel::bench::first_in_desktop_apps([&](AtspiAccessible* app) -> AtspiAccessible* {
    if (atspi_accessible_get_process_id(app, nullptr) != static_cast<guint>(pid)) return nullptr;
    AtspiAccessible* frame = accessible_named(app, title, 1);
    if (frame == nullptr) return nullptr;
    AtspiAccessible* found = accessible_named(frame, name, 32);
    g_object_unref(frame);
    return found;
  });
}

// Presses, as a screen reader would, each button of the dashboard's sidebar in turn (its group
// labels are no buttons), each page shown kPageShown; how many were pressed.
int visit_dashboard_pages(pid_t app) {
  int pressed = 0;
  std::optional<int> entries;
  for (int index = 0; !entries || index < *entries; ++index) {
    AtspiAccessible* sidebar = nullptr;
    if (!wait_for([&] { return (sidebar = find_in_window(app, "Zanvel Dashboard", "Dashboard sections")) != nullptr; },
                  30s)) {
      break;
    }
    entries = atspi_accessible_get_child_count(sidebar, nullptr);
    AtspiAccessible* entry = atspi_accessible_get_child_at_index(sidebar, index, nullptr);
    const bool button = entry != nullptr && atspi_accessible_get_role(entry, nullptr) == ATSPI_ROLE_PUSH_BUTTON;
    AtspiAction* action = button ? atspi_accessible_get_action_iface(entry) : nullptr;
    if (action != nullptr && atspi_action_do_action(action, 0, nullptr)) {
      ++pressed;
      std::this_thread::sleep_for(kPageShown);
    }
    if (action != nullptr) g_object_unref(action);
    if (entry != nullptr) g_object_unref(entry);
    g_object_unref(sidebar);
  }
  return pressed;
}

// Opens the window `title` from the tray entry `entry`, runs `use` once it shows and the page
// settled, and closes it as its close button does; false when it did not open or close.
template <class Use>
bool open_use_close(Display* display, const Item& item, const std::string& entry, const std::string& title, Use use) {
  std::optional<Window> window;
  if (!click_tray_entry(item, entry) || !wait_for([&] { return (window = find_window(display, title)).has_value(); }, 30s)) {
    std::printf("  the window '%s' did not open from the tray\n", title.c_str());
    return false;
  }
  std::this_thread::sleep_for(kSettle);
  use();
  close_window(display, *window);
  if (!wait_for([&] { return !find_window(display, title).has_value(); }, 10s)) {
    std::printf("  the window '%s' did not close\n", title.c_str());
    return false;
  }
  return true;
}

// The app after a user went through every dashboard page and opened the chat, both closed again,
// kAfterLastClose later; then MiniBrowser alone on the static page. Prints both and the goal.
bool compare_pss_after_windows(WatcherStandIn& watcher, const std::string& home,
                               const std::vector<std::string>& environment) {
  std::printf("\nPSS at rest after every dashboard page and the chat were opened and closed (median of %d looks "
              "a second apart, from %.0f s after the last window closed):\n",
              kPssLooks, std::chrono::duration<double>(kAfterLastClose).count());
  const pid_t app = start_program(ZANVEL_BINARY, {}, environment);
  std::optional<Item> item;
  Display* display = XOpenDisplay(nullptr);
  bool used = display != nullptr && app != 0 &&
              wait_for([&] { return (item = watcher.item_of(static_cast<unsigned>(app))).has_value(); }, 60s);
  if (used) {
    std::this_thread::sleep_for(kSettle);
    atspi_init();
    int pages = 0;
    used = open_use_close(display, *item, "Dashboard", "Zanvel Dashboard", [&] { pages = visit_dashboard_pages(app); }) &&
           open_use_close(display, *item, "Chat", "Zanvel Chat", [] {});
    std::printf("  dashboard pages shown: %d\n", pages);
    used = used && pages > 1;
  }
  std::optional<std::vector<ProcessPss>> after;
  if (used) {
    std::this_thread::sleep_for(kAfterLastClose);
    after = median_pss(app);
  }
  if (display != nullptr) XCloseDisplay(display);
  stop_program(app);
  const std::string page = home + "/static.html";
  std::ofstream(page) << kStaticPage;
  const auto mini = after ? pss_alone(kMiniBrowser, {"file://" + page}, environment, has_web_process) : std::nullopt;
  if (!after || !mini) {
    std::printf("  %s\n", !after ? "the app's windows were not used as planned" : "MiniBrowser did not come up");
    return false;
  }
  const double app_mib = print_pss("app (island dozing, tray, the dashboard and chat closed)", *after);
  const double mini_mib = print_pss("MiniBrowser (Debian's, on the static page)", *mini);
  const bool met = app_mib <= kPssGoal * mini_mib;
  std::printf("  goal: %-38s %8.2f %-9s (at most %.1f): %s\n", "app PSS after the windows / MiniBrowser",
              app_mib / mini_mib, "x", kPssGoal, verdict(met));
  return met;
}

int run(std::chrono::seconds span) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "app idle: no display; run under scripts/with-display.sh\n");
    return 2;
  }
  WatcherStandIn watcher;
  if (!watcher.start()) {
    std::fprintf(stderr, "app idle: cannot stand in for the StatusNotifier host\n");
    return 2;
  }
  char scratch[] = "/tmp/zanvel-app-idle-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  const std::string home = scratch;
  const std::vector<std::string> environment{"HOME=" + home, "ZANVEL_HOME=" + home + "/zanvel"};
  // A user who finished the onboarding: no first-run window at rest.
  std::filesystem::create_directories(home + "/zanvel");
  std::ofstream(home + "/zanvel/onboarding.json") << R"({"completedAt": 1})";
  const pid_t app = start_program(ZANVEL_BINARY, {}, environment);
  const pid_t floor = start_program("/proc/self/exe", {"--floor"}, environment);
  if (app == 0 || floor == 0) {
    std::fprintf(stderr, "app idle: cannot start the programs\n");
    stop_program(app);
    stop_program(floor);
    return 2;
  }
  // A window that goes while its paints are counted is no fault of the run.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* display = XOpenDisplay(nullptr);
  Display* watching = XOpenDisplay(nullptr);
  std::optional<Item> item;
  const bool shown = display != nullptr && watching != nullptr &&
                     wait_for([&] { return (item = watcher.item_of(static_cast<unsigned>(app))).has_value(); }, 30s) &&
                     wait_for([&] { return watcher.item_of(static_cast<unsigned>(floor)).has_value(); }, 30s);
  bool all = false;
  if (!shown) {
    std::fprintf(stderr, "app idle: the tray icons were not shown\n");
  } else {
    std::this_thread::sleep_for(kSettle);
    const auto rest = measure_state(watching, {app, floor}, span);
    report("At rest (island dozing, tray, no window open)", rest);
    all = rest_goals(rest.trees[0], measure_bare_stepping(watching, app, rest, environment, span));

    std::optional<Window> chat;
    if (!click_tray_entry(*item, "Chat") ||
        !wait_for([&] { return (chat = find_window(display, "Zanvel Chat")).has_value(); }, 30s)) {
      std::fprintf(stderr, "app idle: the chat window did not open from the tray\n");
      all = false;
    } else {
      std::this_thread::sleep_for(kSettle);
      const auto open = measure_state(watching, {app, floor}, span);
      report("The chat window open and idle", open);
      const bool chat_met = cpu_goal(open.trees[0], measure_bare_stepping(watching, app, open, environment, span));
      all = all && chat_met;

      close_window(display, *chat);
      if (!wait_for([&] { return !find_window(display, "Zanvel Chat").has_value(); }, 10s)) {
        std::fprintf(stderr, "app idle: the chat window did not close\n");
        all = false;
      } else {
        std::this_thread::sleep_for(kAfterClose);
        const auto closed = measure_state(watching, {app, floor}, span);
        report("5 s after the chat window closed", closed);
        all = rest_goals(closed.trees[0], measure_bare_stepping(watching, app, closed, environment, span)) && all;
      }
    }
  }
  if (display != nullptr) XCloseDisplay(display);
  if (watching != nullptr) XCloseDisplay(watching);
  stop_program(app);
  stop_program(floor);
  if (shown) all = compare_pss(watcher, home, environment) && all;
  if (shown) all = compare_pss_after_windows(watcher, home, environment) && all;
  std::printf("\ngoals: %s\n", all ? "all met" : "some missed");
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--floor") return run_floor(kStaticPage, 480, 320, true);
  // --floor-stepping RATE WIDTH HEIGHT FACE_WIDTH FACE_HEIGHT PAINTS_TOGETHER transparent|opaque
  if (argc > 8 && std::string(argv[1]) == "--floor-stepping") {
    const std::string page = stepping_page(std::strtod(argv[2], nullptr), std::atoi(argv[5]), std::atoi(argv[6]),
                                           std::max(1, std::atoi(argv[7])));
    return run_floor(page, std::atoi(argv[3]), std::atoi(argv[4]), std::string(argv[8]) == "transparent");
  }
  const long span = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 30;
  return run(std::chrono::seconds(span > 0 ? span : 30));
}
