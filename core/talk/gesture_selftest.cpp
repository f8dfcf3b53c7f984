#include "core/talk/gesture_selftest.h"

#include <atomic>
#include <memory>

#include "core/agent/scripted_talk_key.h"
#include "core/runtime/clock.h"
#include "core/runtime/select.h"
#include "core/runtime/timer.h"
#include "core/talk/selftest_worker.h"

namespace zanvel::talk::selftest {
namespace {

namespace asio = boost::asio;
using agent::TalkGesture;
using desktop::TalkKeyKind;
using ScriptResult = std::expected<void, TalkSelftestError>;

struct Script {
  agent::ScriptedTalkKey& key;
  runtime::Receiver<TalkGesture>& gestures;
  std::atomic<bool>& edit_open;
};

// A press and a release at one instant.
bool tap(agent::ScriptedTalkKey& key) { return key.push(TalkKeyKind::Press) && key.push(TalkKeyKind::Release); }

asio::awaitable<bool> next_is(runtime::Receiver<TalkGesture>& gestures, TalkGesture wanted) {
  auto gesture = co_await gestures.recv();
  co_return gesture && *gesture == wanted;
}

asio::awaitable<ScriptResult> run_script(Script script) {
  const auto failed = std::unexpected(TalkSelftestError::gesture_script());
  if (!tap(script.key) || !co_await next_is(script.gestures, TalkGesture::Toggle)) co_return failed;
  if (!tap(script.key) || !tap(script.key) || !co_await next_is(script.gestures, TalkGesture::Edit)) co_return failed;
  script.edit_open = true;
  if (!tap(script.key) || !co_await next_is(script.gestures, TalkGesture::SendEdit)) co_return failed;
  script.edit_open = false;
  if (!script.key.push(TalkKeyKind::Press) || !co_await next_is(script.gestures, TalkGesture::HoldStarted)) {
    co_return failed;
  }
  if (!script.key.push(TalkKeyKind::Release) || !co_await next_is(script.gestures, TalkGesture::HoldReleased)) {
    co_return failed;
  }
  co_return ScriptResult{};
}

// The driver and the bounded script side by side, the driver first; whichever ends first decides.
asio::awaitable<ScriptResult> run_parts(GestureDriver driver) {
  agent::ScriptedTalkKey key;
  std::atomic<bool> edit_open = false;
  auto [sender, gestures] = runtime::channel<TalkGesture>(kGestureScriptQueue);
  // A press goes to the open edit, else to a text field (where a double tap edits).
  agent::TalkRouteFunction route = [&edit_open] {
    return edit_open ? agent::TalkRoute::Editor : agent::TalkRoute::Field;
  };
  auto outcome = co_await runtime::select(driver(key, std::move(route), std::move(sender)),
                                          runtime::timeout(kGestureScriptDeadline, run_script({key, gestures, edit_open})));
  ScriptResult result;
  if (outcome.index() == 0) {
    if (!std::get<0>(outcome)) result = std::unexpected(TalkSelftestError::gesture_script());
  } else {
    auto& bounded = std::get<1>(outcome);
    result = bounded ? std::move(*bounded) : std::unexpected(TalkSelftestError::gesture_script());
  }
  // The driver is gone now: its talk key must be released.
  if (key.running()) co_return std::unexpected(TalkSelftestError::gesture_script());
  co_return result;
}

}  // namespace

std::expected<void, TalkSelftestError> gesture_scenario(GestureDriver driver) {
  auto made = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  if (!made) return std::unexpected(TalkSelftestError::runtime(made.error().message));
  std::unique_ptr<runtime::Runtime> loop = std::move(*made);
  runtime::clock::pause(runtime::AutoAdvance::On, *loop);
  auto result = loop->block_on(run_parts(std::move(driver)));
  runtime::clock::resume();
  return result;
}

asio::awaitable<bool> talk_gestures(::zanvel::selftest::SelftestContext context) {
  co_return co_await run_scenario(*context.runtime, [] { return gesture_scenario(); });
}

}  // namespace zanvel::talk::selftest
