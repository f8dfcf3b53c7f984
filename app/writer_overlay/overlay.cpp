#include "app/writer_overlay/overlay.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "app/windows/windows.h"
#include "app/writer_overlay/active_window.h"
#include "app/writer_overlay/geometry.h"
#include "app/writer_overlay/notice_watch.h"
#include "core/log/log.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/timer.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::writer_overlay {
namespace {

constexpr std::string_view kWriterPage = "index.html?view=writer";
constexpr std::string_view kFacePage = "index.html?view=field-face";
constexpr std::chrono::milliseconds kFocusReturnLimit{500};

struct Cell {
  std::mutex mutex;
  writer::WriterViewState state;
};

// Set on the main thread once the bar has handed the focus back: until the user opens the bar
// again or the writer leaves edit mode, no later state may show the bar and take the focus
// from the field the text is going to.
bool g_handed_back = false;
// Whether the last view the overlays showed had the field face on. Main thread only.
bool g_face_on = false;

// Main thread: ends the notices once the writer has said how.
std::unique_ptr<NoticeWatch>& notices() {
  static std::unique_ptr<NoticeWatch> watch;
  return watch;
}

// Main thread: what an Escape on the bar's window does.
std::function<void()>& bar_cancel() {
  static std::function<void()> cancel;
  return cancel;
}

constexpr const char* kEscapeTaken = "zanvel-writer-escape";

gboolean on_bar_key(GtkWidget*, GdkEventKey* event, gpointer) {
  const bool plain = (event->state & gtk_accelerator_get_default_mod_mask()) == 0;
  if (event->keyval != GDK_KEY_Escape || !plain || !bar_cancel()) return FALSE;
  bar_cancel()();
  return TRUE;
}

// The window's own handler runs before the page's view gets the key.
void take_escape(shell::Window& window) {
  GtkWidget* gtk = window.gtk_window();
  if (gtk == nullptr || g_object_get_data(G_OBJECT(gtk), kEscapeTaken) != nullptr) return;
  g_object_set_data(G_OBJECT(gtk), kEscapeTaken, GINT_TO_POINTER(1));
  g_signal_connect(gtk, "key-press-event", G_CALLBACK(on_bar_key), nullptr);
}

Cell& cell() {
  static Cell instance;
  return instance;
}

// Main thread: the hand-backs' waits for their window to become active, by number.
std::map<std::uint64_t, std::unique_ptr<ActivationWatch>>& activation_watches() {
  static std::map<std::uint64_t, std::unique_ptr<ActivationWatch>> watches;
  return watches;
}

// Ends a hand-back's watch on the main thread however its wait ends.
struct WatchEnd {
  std::uint64_t watch;
  ~WatchEnd() {
    (void)shell::post([watch = watch] { activation_watches().erase(watch); });
  }
};

// Runs `step` on the main thread and awaits its answer without holding a runtime thread; none
// when the main loop does not run it.
template <class T>
boost::asio::awaitable<std::optional<T>> on_main(std::function<T()> step) {
  auto [sender, receiver] = runtime::oneshot<T>();
  auto shared_sender = std::make_shared<decltype(sender)>(std::move(sender));
  if (!shell::post([shared_sender, step = std::move(step)] { shared_sender->send(step()); })) co_return std::nullopt;
  // A step that never runs is dropped with the sender, which closes the channel.
  shared_sender.reset();
  auto answer = co_await receiver.receive();
  if (!answer) co_return std::nullopt;
  co_return std::move(*answer);
}

void hide_window(shell::Shell& app, std::string_view label) {
  if (auto window = app.window(label)) (void)window->hide();
}

std::optional<PanelPlacement> show_panel(shell::Shell& app, const writer::WriterViewState& state) {
  auto panel = place_panel(state.mode, state.anchor, display_under_pointer());
  if (!panel) {
    hide_window(app, windows::kWriterLabel);
    return std::nullopt;
  }
  auto window = windows::create_overlay_window(app, windows::kWriterLabel, kWriterPage, panel->width, panel->height);
  if (!window) {
    log::write_line(fmt::format("writer: open overlay failed: {}", window.error().message));
    return std::nullopt;
  }
  take_escape(**window);
  // A new bar needs its X window before placing, so that taking the focus can remember the
  // window the user was in.
  realize_window(**window);
  windows::place_overlay_window(**window, panel->corner.x, panel->corner.y, panel->width, panel->height,
                                panel->takes_clicks ? windows::Interaction::Interactive : windows::Interaction::ClickThrough,
                                panel->takes_focus ? windows::FocusRequest::Take : windows::FocusRequest::Leave);
  (void)(*window)->show();
  if (panel->takes_focus) {
    if (auto own = (*window)->native_handle()) activate_window(*own);
  }
  return panel;
}

std::optional<FaceReference> face_reference(const writer::WriterViewState& state,
                                            const std::optional<PanelPlacement>& panel) {
  if (panel && std::holds_alternative<writer::EditMode>(state.mode)) return panel_reference(*panel);
  if (state.face_anchor) return FaceReference{state.face_anchor->x, state.face_anchor->y, state.face_anchor->height};
  return std::nullopt;
}

void show_face(shell::Shell& app, const writer::WriterViewState& state, const std::optional<PanelPlacement>& panel) {
  g_face_on = state.face_visible;
  if (!state.face_visible) {
    hide_window(app, windows::kFieldFaceLabel);
    return;
  }
  const Corner corner = face_corner(face_reference(state, panel));
  const bool fresh = app.window(windows::kFieldFaceLabel) == nullptr;
  auto window = windows::create_overlay_window(app, windows::kFieldFaceLabel, kFacePage, kFaceWidth, kFaceHeight);
  if (!window) {
    log::write_line(fmt::format("writer: open field face failed: {}", window.error().message));
    return;
  }
  windows::place_overlay_window(**window, corner.x, corner.y, kFaceWidth, kFaceHeight,
                                windows::Interaction::ClickThrough, windows::FocusRequest::Leave);
  // A new face shows once its page has loaded, unless the face is off by then.
  windows::show_overlay(*window, fresh, [] { return g_face_on; });
}

std::expected<void, shell::ShellError> emit_state(shell::Shell& app, const writer::WriterViewState& state) {
  return app.emit_all(std::string(kStateEvent), nlohmann::ordered_json::parse(writer::write_state(state)));
}

}  // namespace

void store_state(shell::Shell& app, writer::WriterViewState state) {
  {
    std::lock_guard lock(cell().mutex);
    cell().state = state;
  }
  (void)shell::post([&app, state = std::move(state)] { open_writer_overlays(app, state); });
}

writer::WriterViewState state_snapshot() {
  std::lock_guard lock(cell().mutex);
  return cell().state;
}

void open_writer_overlays(shell::Shell& app, const writer::WriterViewState& state) {
  const bool editing = std::holds_alternative<writer::EditMode>(state.mode);
  if (!editing) g_handed_back = false;
  std::optional<PanelPlacement> panel;
  if (editing && g_handed_back) {
    hide_window(app, windows::kWriterLabel);
  } else {
    panel = show_panel(app, state);
  }
  show_face(app, state, panel);
  if (notices()) notices()->follow(state);
  if (auto sent = emit_state(app, state); !sent) {
    log::write_line(fmt::format("writer: emit writer-state failed: {}", sent.error().message));
  }
}

void install(shell::Shell& app) {
  auto republishers = app.states().get_or_manage<windows::OverlayRepublishers>(
      [] { return std::make_shared<windows::OverlayRepublishers>(); });
  republishers->add([](shell::Shell& shell) { (void)emit_state(shell, state_snapshot()); });
}

void end_notices_with(NoticeWatch::Dismiss dismiss) {
  (void)shell::post([dismiss = std::move(dismiss)] { notices() = std::make_unique<NoticeWatch>(dismiss, kNoticeTime); });
}

void cancel_bar_with(std::function<void()> cancel) {
  (void)shell::post([cancel = std::move(cancel)] { bar_cancel() = cancel; });
}

void reopen_bar() {
  (void)shell::post([] { g_handed_back = false; });
}

boost::asio::awaitable<void> restore_focus(shell::Shell& app) {
  std::function<bool()> hide_bar = [&app] {
    g_handed_back = true;
    hide_window(app, windows::kWriterLabel);
    return true;
  };
  (void)co_await on_main(std::move(hide_bar));
  const auto target = windows::return_focus_window();
  if (!target) co_return;
  static std::atomic<std::uint64_t> last_watch{0};
  const WatchEnd end{++last_watch};
  auto [sender, arrived] = runtime::oneshot<bool>();
  auto shared_sender = std::make_shared<decltype(sender)>(std::move(sender));
  std::function<bool()> activate = [target, watch = end.watch, shared_sender] {
    activate_window(*target);
    activation_watches()[watch] =
        std::make_unique<ActivationWatch>(*target, [shared_sender] { (void)shared_sender->send(true); });
    return true;
  };
  // Only the step, then its watch, hold the sender: one dropped unsent ends the wait at once.
  shared_sender.reset();
  const auto activated = co_await on_main(std::move(activate));
  if (!activated) co_return;
  auto wait = arrived.receive();
  (void)co_await runtime::timeout(kFocusReturnLimit, std::move(wait));
}

}  // namespace zanvel::writer_overlay
