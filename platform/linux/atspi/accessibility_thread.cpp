#include "platform/linux/atspi/accessibility_thread.h"

#include <pthread.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace zanvel::platform::atspi {
namespace {

// How many applications keep the element that last took the focus in them.
constexpr std::size_t kAppsRemembered = 8;

// A single AT-SPI call that takes longer fails, so that one hung app cannot hold the thread.
constexpr gint kCallTimeoutMs = 800;
constexpr gint kStartupTimeoutMs = 2000;

}  // namespace

struct AccessibilityThread::Shared {
  GMainContext* context = nullptr;
  AtspiAccessible* focused = nullptr;  // owned; touched on the thread only
  // Each application's last focused element, the most recent last; owned, on the thread only.
  std::vector<AtspiAccessible*> focused_by_app;
  std::mutex watchers_mutex;
  std::vector<std::function<void()>> focus_watchers;  // under watchers_mutex
  std::vector<std::function<void()>> field_watchers;  // under watchers_mutex
};

namespace {

void tell(AccessibilityThread::Shared& shared, std::vector<std::function<void()>> AccessibilityThread::Shared::*list) {
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(shared.watchers_mutex);
    watchers = shared.*list;
  }
  for (const auto& watcher : watchers) watcher();
}

// Keeps `element` as its application's last focused one.
void remember_in_app(std::vector<AtspiAccessible*>& kept, AtspiAccessible* element) {
  const auto same_app = [element](AtspiAccessible* other) { return other->parent.app == element->parent.app; };
  if (const auto found = std::find_if(kept.begin(), kept.end(), same_app); found != kept.end()) {
    g_object_unref(*found);
    kept.erase(found);
  }
  if (kept.size() == kAppsRemembered) {
    g_object_unref(kept.front());
    kept.erase(kept.begin());
  }
  kept.push_back(static_cast<AtspiAccessible*>(g_object_ref(element)));
}

void on_focus(AtspiEvent* event, void* data) {
  auto* shared = static_cast<AccessibilityThread::Shared*>(data);
  if (event->detail1 != 0 && event->source != nullptr) {
    if (shared->focused != nullptr) g_object_unref(shared->focused);
    shared->focused = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    if (event->source->parent.app != nullptr) remember_in_app(shared->focused_by_app, event->source);
  }
  tell(*shared, &AccessibilityThread::Shared::focus_watchers);
}

// A caret move or text change of the focused element: its field may have grown or scrolled.
void on_focused_text(AtspiEvent* event, void* data) {
  auto* shared = static_cast<AccessibilityThread::Shared*>(data);
  if (event->source == nullptr || event->source != shared->focused) return;
  tell(*shared, &AccessibilityThread::Shared::field_watchers);
}

// A window moved or changed size: the focused field may stand elsewhere on the screen.
void on_window_geometry(AtspiEvent*, void* data) {
  tell(*static_cast<AccessibilityThread::Shared*>(data), &AccessibilityThread::Shared::field_watchers);
}

void run_loop(GMainContext* context, AccessibilityThread::Shared* shared) {
  pthread_setname_np(pthread_self(), "zanvel-atspi");
  g_main_context_push_thread_default(context);
  atspi_init();
  atspi_set_main_context(context);
  atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
  AtspiEventListener* listener = atspi_event_listener_new(on_focus, shared, nullptr);
  atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
  AtspiEventListener* text = atspi_event_listener_new(on_focused_text, shared, nullptr);
  atspi_event_listener_register(text, "object:text-caret-moved", nullptr);
  atspi_event_listener_register(text, "object:text-changed", nullptr);
  AtspiEventListener* windows = atspi_event_listener_new(on_window_geometry, shared, nullptr);
  atspi_event_listener_register(windows, "window:move", nullptr);
  atspi_event_listener_register(windows, "window:resize", nullptr);
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  g_main_loop_run(loop);
}

// libatspi serves the direct connection it opens to each application from the process's
// default main context. In the app, GTK's main thread runs that context: it would read the
// replies this thread waits for, which then sits out its whole time-out. Each job first moves
// every application connection known so far onto this thread's context.
void claim_app_connections(GMainContext* context) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (desktop == nullptr) return;
  for (guint i = 0; desktop->children != nullptr && i < desktop->children->len; ++i) {
    auto* root = static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, i));
    AtspiApplication* app = root != nullptr ? root->parent.app : nullptr;
    if (app != nullptr && app->bus != nullptr) atspi_dbus_connection_setup_with_g_main(app->bus, context);
  }
  g_object_unref(desktop);
}

gboolean run_job(gpointer data) {
  claim_app_connections(g_main_context_get_thread_default());
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

AccessibilityThread& AccessibilityThread::instance() {
  // Never destroyed: the thread serves the process to its end.
  static AccessibilityThread* thread = new AccessibilityThread();
  return *thread;
}

AccessibilityThread::AccessibilityThread() : shared_(std::make_shared<Shared>()) {
  shared_->context = g_main_context_new();
  std::thread(run_loop, shared_->context, shared_.get()).detach();
}

void AccessibilityThread::post(std::function<void()> job) {
  g_main_context_invoke_full(shared_->context, G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)),
                             drop_job);
}

void AccessibilityThread::on_focus_change(std::function<void()> moved) {
  std::lock_guard lock(shared_->watchers_mutex);
  shared_->focus_watchers.push_back(std::move(moved));
}

Accessible AccessibilityThread::focused_in_app(std::uint32_t pid) const {
  for (auto it = shared_->focused_by_app.rbegin(); it != shared_->focused_by_app.rend(); ++it) {
    Accessible element = Accessible::share(*it);
    if (element.pid() != pid) continue;
    if (!element.has_state(ATSPI_STATE_FOCUSED)) return {};
    return element;
  }
  return {};
}

void AccessibilityThread::remember_focused(const Accessible& element) {
  if (element.get()->parent.app != nullptr) remember_in_app(shared_->focused_by_app, element.get());
}

void AccessibilityThread::on_field_change(std::function<void()> changed) {
  std::lock_guard lock(shared_->watchers_mutex);
  shared_->field_watchers.push_back(std::move(changed));
}

Accessible AccessibilityThread::focused() const {
  if (shared_->focused == nullptr) return {};
  Accessible element = Accessible::share(shared_->focused);
  if (!element.has_state(ATSPI_STATE_FOCUSED)) return {};
  return element;
}

}  // namespace zanvel::platform::atspi
