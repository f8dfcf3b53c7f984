#include "app/writer_bridge/bridge.h"

#include <mutex>
#include <variant>

#include "app/island/live_state.h"
#include "app/writer_bridge/face.h"
#include "app/writer_overlay/overlay.h"
#include "app/writer_overlay/window_moves.h"
#include "core/runtime/notify.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"

namespace zanvel::writer_bridge {
namespace {

namespace asio = boost::asio;

AgentLook look_of(const island::AppState& state) {
  return {static_cast<writer::FacePhase>(state.phase), state.mic_closed, static_cast<float>(state.mic_level),
          static_cast<float>(state.out_level)};
}

AgentLook agent_look(shell::Shell& app) {
  auto live = app.states().get<island::LiveAppState>();
  if (!live) return {};
  return look_of(live->snapshot());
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

bool same_look(const AgentLook& a, const AgentLook& b) {
  return a.phase == b.phase && a.mic_closed == b.mic_closed && a.mic_level == b.mic_level && a.out_level == b.out_level;
}

// Wakes the resting face tick when the agent's look changes (its phase or levels).
void wake_when_agent_changes(shell::Shell& app, const std::shared_ptr<runtime::Notify>& wake) {
  auto live = app.states().get<island::LiveAppState>();
  if (!live) return;
  struct Seen {
    std::mutex mutex;
    AgentLook look;
  };
  auto seen = std::make_shared<Seen>();
  seen->look = agent_look(app);
  live->on_update([seen, weak = std::weak_ptr<runtime::Notify>(wake)](const island::AppState& state) {
    const AgentLook look = look_of(state);
    {
      std::lock_guard lock(seen->mutex);
      if (same_look(look, seen->look)) return;
      seen->look = look;
    }
    if (auto alive = weak.lock()) alive->notify_waiters();
  });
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
  auto changed = std::make_shared<runtime::Notify>();
  const auto& field = writer->ports().field;
  const bool focus_watched = field && field->watch_focus([weak = std::weak_ptr<runtime::Notify>(moved)] {
    if (auto wake = weak.lock()) wake->notify_waiters();
  });
  const bool field_watched = field && field->watch_field([weak = std::weak_ptr<runtime::Notify>(changed)] {
    if (auto wake = weak.lock()) wake->notify_waiters();
  });
  if (focus_watched) runtime::spawn(runtime, wake_when_writer_shows(writer, moved));
  if (field_watched) {
    runtime::spawn(runtime, wake_when_writer_shows(writer, changed));
    wake_when_agent_changes(app, changed);
    // The field moves with its window, which tells no field change.
    if (auto moves = app.states().get<writer_overlay::WindowMoves>()) {
      moves->listen([weak = std::weak_ptr<runtime::Notify>(changed)] {
        if (auto wake = weak.lock()) wake->notify_waiters();
      });
    }
  }
  for (;;) {
    const auto next = runtime::Clock::now() + kFaceTickPeriod;
    // Taken before the read, so that an event during it is not lost.
    auto focus_moved = moved->notified();
    auto field_changed = changed->notified();
    const AgentLook agent = agent_look(app);
    auto tick = [&] { return face_tick_with_rest(*writer, agent); };
    const FaceTickResult result = co_await runtime.spawn_blocking(std::move(tick));
    if (focus_watched && result.rests) {
      co_await std::move(focus_moved);
    } else if (field_watched && result.steady) {
      co_await std::move(field_changed);
    }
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
  if (face_tick == FaceTick::Run) {
    app.states().manage(std::make_shared<writer_overlay::WindowMoves>());
    runtime::spawn(runtime, run_face_tick(app, runtime, std::move(writer)));
  }
}

}  // namespace zanvel::writer_bridge
