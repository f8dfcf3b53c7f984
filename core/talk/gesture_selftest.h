// The "talk-gestures" self-test: the talk driver over a scripted talk key on a paused clock of a
// runtime of its own must turn five key sequences into Toggle, Edit, SendEdit, HoldStarted and
// HoldReleased, and let go of the key once it is dropped. No keyboard and no real waiting.
#pragma once

#include <chrono>
#include <expected>
#include <functional>

#include <boost/asio/awaitable.hpp>

#include "core/agent/talk_driver.h"
#include "core/selftest/context.h"
#include "core/talk/selftest_error.h"

namespace zanvel::talk::selftest {

inline constexpr std::chrono::seconds kGestureScriptDeadline{2};  // of virtual time
inline constexpr std::size_t kGestureScriptQueue = 8;

// The driver under test: the production one, or a faulty one in tests.
using GestureDriver = std::function<boost::asio::awaitable<std::expected<void, desktop::InputActionError>>(
    desktop::TalkKeyPort&, agent::TalkRouteFunction, runtime::Sender<agent::TalkGesture>)>;

// Ignores its arguments and settings.
boost::asio::awaitable<bool> talk_gestures(::zanvel::selftest::SelftestContext context);

// The whole scenario on the calling thread (not one of a runtime's).
std::expected<void, TalkSelftestError> gesture_scenario(GestureDriver driver = agent::run_talk_driver);

}  // namespace zanvel::talk::selftest
