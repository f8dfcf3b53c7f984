#include "app/writer_bridge/bridge.h"

#include <variant>

#include "app/island/live_state.h"
#include "app/writer_bridge/face.h"
#include "app/writer_overlay/overlay.h"
#include "core/runtime/notify.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"

namespace zanvel::writer_bridge {
namespace {

namespace asio = boost::asio;

AgentLook agent_look(shell::Shell& app) {
  auto live = app.states().get<island::LiveAppState>();
  if (!live) return {};
  const island::AppState state = live->snapshot();
  return {static_cast<writer::FacePhase>(state.phase), state.mic_closed, static_cast<float>(state.mic_level),
          static_cast<float>(state.out_level)};
}

// Wakes the resting face tick when the writer shows its bar.
asio::awaitable<void> wake_when_writer_shows(std::shared_ptr<writer::WriterService> writer,
                                            std::shared_ptr<runtime::Notify> wake) {
  auto views = writer->subscribe();
  (void)views.borrow_and_update();
  for (;;) {
    // A wait of its own, see run_view_publisher.
    auto changed = co_await views.changed();
    if (!changed) co_return;
    if (!std::holds_alternative<writer::HiddenMode>(views.borrow_and_update().mode)) wake->notify_waiters();
  }
}

}  // namespace

asio::awaitable<void> run_view_publisher(shell::Shell& app, std::shared_ptr<writer::WriterService> writer) {
  auto views = writer->subscribe();
  (void)views.borrow_and_update();
  for (;;) {
    // A wait of its own: g++ 12 keeps the watch locked after a `while (co_await ...)` whose body
    // reads the watch again.
    auto changed = co_await views.changed();
    if (!changed) co_return;
    writer_overlay::store_state(app, views.borrow_and_update());
  }
}

asio::awaitable<void> run_face_tick(shell::Shell& app, runtime::Runtime& runtime,
                                    std::shared_ptr<writer::WriterService> writer) {
  auto moved = std::make_shared<runtime::Notify>();
  const auto& field = writer->ports().field;
  const bool focus_watched = field && field->watch_focus([weak = std::weak_ptr<runtime::Notify>(moved)] {
    if (auto wake = weak.lock()) wake->notify_waiters();
  });
  if (focus_watched) runtime::spawn(runtime, wake_when_writer_shows(writer, moved));
  for (;;) {
    const auto next = runtime::Clock::now() + kFaceTickPeriod;
    // Taken before the read, so that a focus event during it is not lost.
    auto focus_moved = moved->notified();
    const AgentLook agent = agent_look(app);
    auto tick = [&] { return face_tick_with_rest(*writer, agent); };
    const FaceTickResult result = co_await runtime.spawn_blocking(std::move(tick));
    if (focus_watched && result.rests) co_await std::move(focus_moved);
    co_await runtime::sleep_until(next);
  }
}

void start(shell::Shell& app, runtime::Runtime& runtime, std::shared_ptr<writer::WriterService> writer,
           FaceTick face_tick) {
  std::weak_ptr<writer::WriterService> weak = writer;
  writer_overlay::end_notices_with([weak](const std::string& text) {
    if (auto alive = weak.lock()) writer::service::dismiss_status(*alive, text);
  });
  writer_overlay::cancel_bar_with([&app, &runtime] {
    if (auto bridge = app.states().get<WriterBridge>()) runtime::spawn(runtime, cancel_edit(app, std::move(bridge)));
  });
  runtime::spawn(runtime, run_view_publisher(app, writer));
  if (face_tick == FaceTick::Run) runtime::spawn(runtime, run_face_tick(app, runtime, std::move(writer)));
}

}  // namespace zanvel::writer_bridge
