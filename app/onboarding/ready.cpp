#include "app/onboarding/ready.h"

#include <memory>

#include <gtk/gtk.h>

#include "app/windows/windows.h"
#include "core/json/record.h"

namespace zanvel::onboarding_actions {
namespace {

using ReadyHandler = std::function<void(const ReadyEvent&)>;

// Paints of the window between the page's report and its hand-on.
constexpr int kReadyPaintFrames = 3;

// One report waiting for the window to paint. The handler is held weakly: a listener removed
// meanwhile hands nothing on.
struct PaintWait {
  std::weak_ptr<shell::Window> window;
  int frames_left = 0;
  std::weak_ptr<ReadyHandler> handler;
  ReadyEvent event;
  gulong signal = 0;
};

void free_wait(gpointer data, GClosure*) { delete static_cast<PaintWait*>(data); }

void on_after_paint(GdkFrameClock* clock, gpointer data) {
  auto* wait = static_cast<PaintWait*>(data);
  auto window = wait->window.lock();
  if (!window || window->is_closed()) {
    g_signal_handler_disconnect(clock, wait->signal);  // frees `wait`
    return;
  }
  if (--wait->frames_left > 0) {
    gtk_widget_queue_draw(window->gtk_window());
    return;
  }
  auto handler = wait->handler.lock();
  const ReadyEvent event = wait->event;
  GdkDisplay* display = gtk_widget_get_display(window->gtk_window());
  g_signal_handler_disconnect(clock, wait->signal);  // frees `wait`
  // The drawing has reached the X server before the report goes on.
  gdk_display_sync(display);
  if (handler) (*handler)(event);
}

// The page reports after its own two animation frames, when its web process has drawn the panel;
// that drawing can reach the window's pixels a paint or two after the report itself. So: a few
// paints of the window, each asked for here, then the report. Nothing is handed on when the
// window closes first.
void hand_on_after_paint(shell::Shell& app, const std::shared_ptr<ReadyHandler>& handler, const ReadyEvent& event) {
  auto window = app.window(windows::kOnboardingLabel);
  if (!window || window->is_closed()) return;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window->gtk_window());
  if (clock == nullptr) return;
  auto* wait = new PaintWait{window, kReadyPaintFrames, handler, event, 0};
  wait->signal = g_signal_connect_data(clock, "after-paint", G_CALLBACK(on_after_paint), wait, free_wait,
                                       G_CONNECT_DEFAULT);
  gtk_widget_queue_draw(window->gtk_window());
}

}  // namespace

constexpr auto describe_json(json::Tag<ReadyEvent>) {
  return json::record("ReadyEvent", json::field("step", &ReadyEvent::step),
                      json::field("completed", &ReadyEvent::completed));
}

std::optional<ReadyEvent> read_ready_event(const nlohmann::ordered_json& payload) {
  auto read = json::read_record<ReadyEvent>(payload);
  if (!read) return std::nullopt;
  return *read;
}

shell::Shell::ListenerId listen_onboarding_ready(shell::Shell& app, std::function<void(const ReadyEvent&)> on_ready) {
  auto handler = std::make_shared<ReadyHandler>(std::move(on_ready));
  return app.listen("onboarding-ready", {std::string(windows::kOnboardingLabel)},
                    [&app, handler](const shell::PageEvent& event) {
                      if (auto ready = read_ready_event(event.payload)) hand_on_after_paint(app, handler, *ready);
                    });
}

}  // namespace zanvel::onboarding_actions
