#include "app/talk_listener/talk_listener.h"

#include <future>

#include <boost/asio/post.hpp>

#include "app/voice_bridge/voice_bridge.h"
#include "core/log/log.h"
#include "core/runtime/task.h"

namespace zanvel::talk_listener {
namespace {

namespace asio = boost::asio;
using agent::TalkGesture;
using agent::TalkRoute;

bool in_conversation(const IslandLookup& island) {
  auto live = island();
  return live && live->snapshot().phase != island::AgentPhase::Idle;
}

// Whether a text field has the focus; a slow or failed answer is no.
bool field_focused(const std::shared_ptr<desktop::FieldPort>& field, asio::thread_pool& blocking) {
  if (!field) return false;
  auto answer = std::make_shared<std::promise<bool>>();
  auto focused = answer->get_future();
  asio::post(blocking, [field, answer] {
    auto read = field->read_focused_field();
    answer->set_value(read && read->has_value());
  });
  return focused.wait_for(kFieldQueryLimit) == std::future_status::ready && focused.get();
}

bool goes_to_agent(TalkGesture gesture) {
  return gesture == TalkGesture::Toggle || gesture == TalkGesture::HoldStarted ||
         gesture == TalkGesture::HoldReleased || gesture == TalkGesture::HoldCancelled;
}

asio::awaitable<void> listen(std::shared_ptr<desktop::TalkKeyPort> key, agent::TalkRouteFunction route,
                             runtime::Sender<TalkGesture> gestures) {
  auto ended = co_await agent::run_talk_driver(*key, std::move(route), std::move(gestures));
  if (!ended) log::write_line("writer: talk key listener stopped: " + ended.error().message());
}

}  // namespace

agent::TalkRouteFunction app_route(IslandLookup island, std::shared_ptr<desktop::FieldPort> field,
                                   asio::thread_pool& blocking) {
  return [island = std::move(island), field = std::move(field), &blocking] {
    TalkRoute route = TalkRoute::Voice;
    if (in_conversation(island)) {
      route = TalkRoute::Conversation;
    } else if (field_focused(field, blocking)) {
      route = TalkRoute::Field;
    }
    log::write_line("talk: press routed to " + std::string(agent::route_name(route)));
    return route;
  };
}

asio::awaitable<void> forward_gestures(runtime::Receiver<TalkGesture> gestures, AgentLookup agent) {
  while (auto gesture = co_await gestures.recv()) {
    log::write_line("talk: right Ctrl gesture " + std::string(agent::gesture_name(*gesture)));
    if (!goes_to_agent(*gesture)) continue;
    if (auto handle = agent()) (void)handle->try_send(agent::command::Gesture{*gesture});
  }
}

void start(shell::Shell& app, runtime::Runtime& runtime, std::shared_ptr<desktop::TalkKeyPort> key,
           std::shared_ptr<desktop::FieldPort> field) {
  auto [sender, receiver] = runtime::channel<TalkGesture>(agent::kGestureQueueCapacity);
  IslandLookup island = [&app] { return app.states().get<island::LiveAppState>(); };
  AgentLookup agent = [&app]() -> std::optional<agent::AgentHandle> {
    auto voice = app.states().get<voice_bridge::VoiceState>();
    if (!voice) return std::nullopt;
    return voice->agent;
  };
  runtime::spawn(runtime.executor(), forward_gestures(std::move(receiver), std::move(agent)));
  runtime::spawn(runtime.executor(),
                 listen(std::move(key), app_route(std::move(island), std::move(field), runtime.blocking_pool()),
                        std::move(sender)));
}

}  // namespace zanvel::talk_listener
