#include "app/talk_listener/talk_listener.h"

#include "app/island/live_state.h"
#include "app/voice_bridge/voice_bridge.h"
#include "app/writer_bridge/bridge.h"
#include "core/agent/talk_route.h"
#include "core/log/log.h"
#include "core/runtime/task.h"

namespace zanvel::talk_listener {
namespace {

namespace asio = boost::asio;
using agent::TalkGesture;

bool goes_to_agent(TalkGesture gesture) {
  return gesture == TalkGesture::Toggle || gesture == TalkGesture::HoldStarted ||
         gesture == TalkGesture::HoldReleased || gesture == TalkGesture::HoldCancelled;
}

asio::awaitable<void> listen(std::shared_ptr<desktop::TalkKeyPort> key, agent::TalkRouteFunction route,
                             runtime::Sender<TalkGesture> gestures) {
  auto ended = co_await agent::run_talk_driver(*key, std::move(route), std::move(gestures));
  if (!ended) log::write_line("writer: talk key listener stopped: " + ended.error().message());
}

// The writer's gestures go to the managed writer bridge; without one they are only logged.
asio::awaitable<void> to_writer(shell::Shell& app, TalkGesture gesture) {
  auto bridge = app.states().get<writer_bridge::WriterBridge>();
  if (bridge) co_await writer_bridge::handle_gesture(app, std::move(bridge), gesture);
}

}  // namespace

asio::awaitable<void> forward_gestures(runtime::Receiver<TalkGesture> gestures, AgentLookup agent,
                                       WriterGestures writer) {
  while (auto gesture = co_await gestures.recv()) {
    log::write_line("talk: right Ctrl gesture " + std::string(agent::gesture_name(*gesture)));
    if (!goes_to_agent(*gesture)) {
      co_await writer(*gesture);
      continue;
    }
    if (auto handle = agent()) (void)handle->try_send(agent::command::Gesture{*gesture});
  }
}

void start(shell::Shell& app, runtime::Runtime& runtime, std::shared_ptr<desktop::TalkKeyPort> key,
           std::shared_ptr<desktop::FieldPort> field) {
  auto [sender, receiver] = runtime::channel<TalkGesture>(agent::kGestureQueueCapacity);
  agent::TalkRouteSources sources;
  sources.in_conversation = [&app] {
    auto live = app.states().get<island::LiveAppState>();
    return live && live->snapshot().phase != island::AgentPhase::Idle;
  };
  sources.editing = [&app] {
    auto bridge = app.states().get<writer_bridge::WriterBridge>();
    return bridge && bridge->writer()->is_editing();
  };
  sources.field = std::move(field);
  AgentLookup agent = [&app]() -> std::optional<agent::AgentHandle> {
    auto voice = app.states().get<voice_bridge::VoiceState>();
    if (!voice) return std::nullopt;
    return voice->agent;
  };
  WriterGestures writer = [&app](TalkGesture gesture) { return to_writer(app, gesture); };
  runtime::spawn(runtime.executor(), forward_gestures(std::move(receiver), std::move(agent), std::move(writer)));
  runtime::spawn(runtime.executor(),
                 listen(std::move(key), agent::make_talk_route(std::move(sources), runtime.blocking_pool()),
                        std::move(sender)));
}

}  // namespace zanvel::talk_listener
