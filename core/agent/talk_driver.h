// The talk driver: starts the talk key, runs the gesture machine over its events and the clock,
// and sends every gesture into the bounded gesture queue. One task: it wakes only when a key
// arrives or the machine's deadline is reached, and takes every waiting key before it asks the
// clock for a gesture.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>

#include <boost/asio/awaitable.hpp>

#include "core/agent/talk_gesture.h"
#include "core/desktop/ports.h"
#include "core/runtime/channel.h"

namespace zanvel::agent {

inline constexpr std::size_t kGestureQueueCapacity = 16;

// Asked once for each press that starts a gesture.
using TalkRouteFunction = std::function<TalkRoute()>;

// Runs until the talk key ends or, at its next wake-up, finds the gesture queue's receiver gone;
// fails only when the talk key cannot start.
boost::asio::awaitable<std::expected<void, desktop::InputActionError>> run_talk_driver(
    desktop::TalkKeyPort& port, TalkRouteFunction route, runtime::Sender<TalkGesture> gestures);

}  // namespace zanvel::agent
