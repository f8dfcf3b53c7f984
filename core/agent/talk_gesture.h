// The talk gesture machine: turns timed right Ctrl events into taps, double taps, holds and
// dictation. Pure: it holds no clock, the caller hands it events and the current time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop/ports.h"
#include "core/runtime/clock.h"

namespace zanvel::agent {

enum class TalkGesture : std::uint8_t {
  Toggle = 0,
  Edit = 1,
  SendEdit = 2,
  HoldStarted = 3,
  HoldReleased = 4,
  HoldCancelled = 5,
  DictationStarted = 6,
  DictationSubmitted = 7,
  DictationDiscarded = 8,
};

// What a press that starts a gesture is for, chosen by the caller when it arrives.
enum class TalkRoute : std::uint8_t { Voice = 0, Field = 1, Conversation = 2, Editor = 3 };

std::string_view gesture_name(TalkGesture gesture);
std::string_view route_name(TalkRoute route);
// "[Toggle, Edit]"
std::string format_gestures(const std::vector<TalkGesture>& gestures);

inline constexpr std::chrono::milliseconds kTalkHoldThreshold{400};   // from a press
inline constexpr std::chrono::milliseconds kTalkDoubleTapWindow{450}; // from a tap's release

class GestureMachine {
 public:
  enum class State : std::uint8_t { Idle, AwaitSecondTap, Pressed, Holding, Cancelled };
  using Instant = runtime::Clock::time_point;

  // `route` is read only for a Press taken in Idle or AwaitSecondTap.
  std::vector<TalkGesture> step(const desktop::TalkKeyEvent& event, TalkRoute route);
  std::optional<TalkGesture> tick(Instant now);
  // Pending in AwaitSecondTap and Pressed only.
  std::optional<Instant> deadline() const;

  State state() const { return state_; }
  // Whether a Press now would start a gesture (and so needs a route).
  bool starts_gesture() const { return state_ == State::Idle || state_ == State::AwaitSecondTap; }

 private:
  std::vector<TalkGesture> press(Instant at, TalkRoute route);
  std::vector<TalkGesture> release(Instant at);
  std::vector<TalkGesture> other_key();
  std::vector<TalkGesture> release_tap(Instant at);

  State state_ = State::Idle;
  TalkRoute route_ = TalkRoute::Voice;
  bool second_tap_ = false;
  Instant deadline_{};
  std::optional<Instant> last_event_;
};

}  // namespace zanvel::agent
