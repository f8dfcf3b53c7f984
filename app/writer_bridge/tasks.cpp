#include "app/writer_bridge/bridge.h"

#include "app/island/live_state.h"
#include "app/writer_bridge/face.h"
#include "app/writer_overlay/overlay.h"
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

}  // namespace

asio::awaitable<void> run_view_publisher(shell::Shell& app, std::shared_ptr<writer::WriterService> writer) {
  auto views = writer->subscribe();
  (void)views.borrow_and_update();
  while (co_await views.changed()) {
    writer_overlay::store_state(app, views.borrow_and_update());
  }
}

asio::awaitable<void> run_face_tick(shell::Shell& app, runtime::Runtime& runtime,
                                    std::shared_ptr<writer::WriterService> writer) {
  for (;;) {
    const auto next = runtime::Clock::now() + kFaceTickPeriod;
    const AgentLook agent = agent_look(app);
    auto tick = [&] { return face_tick(*writer, agent); };
    (void)co_await runtime.spawn_blocking(std::move(tick));
    co_await runtime::sleep_until(next);
  }
}

void start(shell::Shell& app, runtime::Runtime& runtime, std::shared_ptr<writer::WriterService> writer,
           FaceTick face_tick) {
  std::weak_ptr<writer::WriterService> weak = writer;
  writer_overlay::end_notices_with([weak](const std::string& text) {
    if (auto alive = weak.lock()) writer::service::dismiss_status(*alive, text);
  });
  runtime::spawn(runtime, run_view_publisher(app, writer));
  if (face_tick == FaceTick::Run) runtime::spawn(runtime, run_face_tick(app, runtime, std::move(writer)));
}

}  // namespace zanvel::writer_bridge
