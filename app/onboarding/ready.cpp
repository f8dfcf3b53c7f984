#include "app/onboarding/ready.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

#include <gtk/gtk.h>

#include "app/windows/windows.h"
#include "core/json/record.h"

namespace zanvel::onboarding_actions {
namespace {

using selftest::ready_stamp::kStampBits;
using selftest::ready_stamp::stamp_reached;
using ReadyHandler = std::function<void(const ReadyEvent&)>;

// Paints of the window between a report without a readable stamp and its hand-on.
constexpr int kUnstampedPaintFrames = 3;

// The reports of one listener not yet handed on, oldest first, all from one window. The page
// draws its stamp in the frame that shows the reported state, and the window shows frames in
// order: once it shows a report's stamp or a later one, that report and every older one are on
// screen.
struct StampWaits {
  std::weak_ptr<shell::Window> window;
  std::deque<ReadyEvent> reports;
  GdkFrameClock* clock = nullptr;
  gulong signal = 0;
};

// The reports handed on now: up to the one whose stamp the window shows.
std::vector<ReadyEvent> take_shown(StampWaits& waits, shell::Window& window) {
  const auto shown = shown_ready_stamp(window);
  if (!shown) return {};
  std::vector<ReadyEvent> done;
  for (std::size_t i = waits.reports.size(); i > 0; --i) {
    if (!stamp_reached(*shown, waits.reports[i - 1].stamp.value_or(0))) continue;
    done.assign(waits.reports.begin(), waits.reports.begin() + static_cast<std::ptrdiff_t>(i));
    waits.reports.erase(waits.reports.begin(), waits.reports.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  return done;
}

void stop_watching(StampWaits& waits) {
  if (waits.signal != 0) g_signal_handler_disconnect(waits.clock, waits.signal);
  if (waits.clock != nullptr) g_object_unref(waits.clock);
  waits.clock = nullptr;
  waits.signal = 0;
}

struct Listener {
  std::weak_ptr<ReadyHandler> handler;
  StampWaits waits;
  ~Listener() { stop_watching(waits); }
};

void hand_on(const std::weak_ptr<ReadyHandler>& weak, const std::vector<ReadyEvent>& reports) {
  for (const ReadyEvent& report : reports) {
    // A handler removed by an earlier report's hand-on gets nothing more.
    if (auto handler = weak.lock()) (*handler)(report);
  }
}

// After each paint of the window: the reports its pixels now show.
void on_stamped_paint(GdkFrameClock*, gpointer data) {
  auto* listener = static_cast<Listener*>(data);
  auto window = listener->waits.window.lock();
  if (!window || window->is_closed()) {
    listener->waits.reports.clear();
    stop_watching(listener->waits);
    return;
  }
  const auto done = take_shown(listener->waits, *window);
  if (listener->waits.reports.empty()) stop_watching(listener->waits);
  // The handler may remove this listener: nothing of it is read after.
  const auto handler = listener->handler;
  hand_on(handler, done);
}

// The window paints whenever the web process hands it a frame: no paint is asked for here.
void wait_for_stamp(Listener& listener, const std::shared_ptr<shell::Window>& window, const ReadyEvent& event) {
  if (listener.waits.window.lock() != window) {
    listener.waits.reports.clear();
    stop_watching(listener.waits);
    listener.waits.window = window;
  }
  listener.waits.reports.push_back(event);
  auto done = take_shown(listener.waits, *window);
  if (listener.waits.reports.empty()) {
    stop_watching(listener.waits);
  } else if (listener.waits.signal == 0) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window->gtk_window());
    if (clock == nullptr) {
      listener.waits.reports.clear();
      return;
    }
    listener.waits.clock = GDK_FRAME_CLOCK(g_object_ref(clock));
    listener.waits.signal = g_signal_connect(clock, "after-paint", G_CALLBACK(on_stamped_paint), &listener);
  }
  const auto handler = listener.handler;
  hand_on(handler, done);
}

// A report whose stamp cannot be read (no stamp, or a window without alpha): a few paints of the
// window, each asked for here, then the report.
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
  gdk_display_sync(display);
  if (handler) (*handler)(event);
}

void wait_for_paints(const std::shared_ptr<shell::Window>& window, const std::shared_ptr<Listener>& listener,
                     const ReadyEvent& event) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window->gtk_window());
  if (clock == nullptr) return;
  auto* wait = new PaintWait{window, kUnstampedPaintFrames, listener->handler, event, 0};
  wait->signal = g_signal_connect_data(clock, "after-paint", G_CALLBACK(on_after_paint), wait, free_wait,
                                       G_CONNECT_DEFAULT);
  gtk_widget_queue_draw(window->gtk_window());
}

// Nothing is handed on when the window closes first.
void hand_on_when_shown(shell::Shell& app, const std::shared_ptr<Listener>& listener, const ReadyEvent& event) {
  auto window = app.window(windows::kOnboardingLabel);
  if (!window || window->is_closed()) return;
  if (event.stamp && shown_ready_stamp(*window)) {
    wait_for_stamp(*listener, window, event);
  } else {
      wait_for_paints(window, listener, event);
  }
}

}  // namespace

std::optional<int> shown_ready_stamp(shell::Window& window) {
  GtkWidget* top = window.gtk_window();
  GdkWindow* gdk = gtk_widget_get_window(top);
  if (gdk == nullptr || gdk_visual_get_depth(gdk_window_get_visual(gdk)) != 32) return std::nullopt;
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(window.web_view()), top, 0, 0, &x, &y)) return std::nullopt;
  // A read of the X server's pixels: every drawing sent before it has landed.
  GdkPixbuf* row = gdk_pixbuf_get_from_window(gdk, x, y, kStampBits, 1);
  if (row == nullptr) return std::nullopt;
  std::optional<int> stamp;
  if (gdk_pixbuf_get_has_alpha(row) && gdk_pixbuf_get_n_channels(row) == 4) {
    const guint8* pixels = gdk_pixbuf_read_pixels(row);
    std::array<std::uint8_t, kStampBits> alphas{};
    for (int bit = 0; bit < kStampBits; ++bit) alphas[bit] = pixels[bit * 4 + 3];
    stamp = stamp_of_alphas(alphas);
  }
  g_object_unref(row);
  return stamp;
}

int stamp_of_alphas(std::span<const std::uint8_t, kStampBits> alphas) {
  int stamp = 0;
  for (int bit = 0; bit < kStampBits; ++bit) {
    if (alphas[bit] >= kReadyStampAlpha / 2) stamp |= 1 << bit;
  }
  return stamp;
}

constexpr auto describe_json(json::Tag<ReadyEvent>) {
  return json::record("ReadyEvent", json::field("step", &ReadyEvent::step),
                      json::field("completed", &ReadyEvent::completed), json::field("stamp", &ReadyEvent::stamp));
}

std::optional<ReadyEvent> read_ready_event(const nlohmann::ordered_json& payload) {
  auto read = json::read_record<ReadyEvent>(payload);
  if (!read) return std::nullopt;
  return *read;
}

shell::Shell::ListenerId listen_onboarding_ready(shell::Shell& app, std::function<void(const ReadyEvent&)> on_ready) {
  auto handler = std::make_shared<ReadyHandler>(std::move(on_ready));
  auto listener = std::make_shared<Listener>();
  listener->handler = handler;
  return app.listen("onboarding-ready", {std::string(windows::kOnboardingLabel)},
                    [&app, handler, listener](const shell::PageEvent& event) {
                      if (auto ready = read_ready_event(event.payload)) hand_on_when_shown(app, listener, *ready);
                    });
}

}  // namespace zanvel::onboarding_actions
