#include "core/agent/talk_gesture.h"

#include <array>

namespace zanvel::agent {

namespace {

constexpr std::array<std::string_view, 9> kGestureNames = {
    "Toggle",       "Edit",          "SendEdit",         "HoldStarted",       "HoldReleased",
    "HoldCancelled", "DictationStarted", "DictationSubmitted", "DictationDiscarded"};
constexpr std::array<std::string_view, 4> kRouteNames = {"Voice", "Field", "Conversation",
                                                         "Editor"};

}  // namespace

std::string_view gesture_name(TalkGesture gesture) {
  return kGestureNames.at(static_cast<std::size_t>(gesture));
}

std::string_view route_name(TalkRoute route) {
  return kRouteNames.at(static_cast<std::size_t>(route));
}

std::string format_gestures(const std::vector<TalkGesture>& gestures) {
  std::string text = "[";
  for (std::size_t i = 0; i < gestures.size(); ++i) {
    text += i == 0 ? "" : ", ";
    text += gesture_name(gestures[i]);
  }
  return text + "]";
}

std::vector<TalkGesture> GestureMachine::step(const desktop::TalkKeyEvent& event,
                                              TalkRoute route) {
  if (last_event_ && event.at < *last_event_) {
    return {};
  }
  last_event_ = event.at;
  switch (event.kind) {
    case desktop::TalkKeyKind::Press:
      return press(event.at, route);
    case desktop::TalkKeyKind::Release:
      return release(event.at);
    case desktop::TalkKeyKind::OtherKey:
      return other_key();
  }
  return {};
}

std::vector<TalkGesture> GestureMachine::press(Instant at, TalkRoute route) {
  std::vector<TalkGesture> out;
  if (state_ == State::Idle) {
    second_tap_ = false;
  } else if (state_ == State::AwaitSecondTap) {
    if (at < deadline_) {
      second_tap_ = route == route_;
    } else {
      second_tap_ = false;
      out.push_back(TalkGesture::Toggle);
    }
  } else {
    return out;
  }
  state_ = State::Pressed;
  route_ = route;
  deadline_ = at + kTalkHoldThreshold;
  return out;
}

std::vector<TalkGesture> GestureMachine::release(Instant at) {
  switch (state_) {
    case State::Pressed:
      if (at >= deadline_) {
        state_ = State::Idle;
        if (route_ == TalkRoute::Editor) {
          return {TalkGesture::DictationStarted, TalkGesture::DictationSubmitted};
        }
        return {TalkGesture::HoldStarted, TalkGesture::HoldReleased};
      }
      return release_tap(at);
    case State::Holding:
      state_ = State::Idle;
      return {route_ == TalkRoute::Editor ? TalkGesture::DictationSubmitted
                                          : TalkGesture::HoldReleased};
    case State::Cancelled:
      state_ = State::Idle;
      return {};
    case State::Idle:
    case State::AwaitSecondTap:
      return {};
  }
  return {};
}

std::vector<TalkGesture> GestureMachine::release_tap(Instant at) {
  switch (route_) {
    case TalkRoute::Voice:
    case TalkRoute::Field:
      if (!second_tap_) {
        state_ = State::AwaitSecondTap;
        deadline_ = at + kTalkDoubleTapWindow;
        return {};
      }
      state_ = State::Idle;
      if (route_ == TalkRoute::Field) {
        return {TalkGesture::Edit};
      }
      return {};
    case TalkRoute::Conversation:
      state_ = State::Idle;
      return {TalkGesture::Toggle};
    case TalkRoute::Editor:
      state_ = State::Idle;
      return {TalkGesture::SendEdit};
  }
  return {};
}

std::vector<TalkGesture> GestureMachine::other_key() {
  switch (state_) {
    case State::Idle:
    case State::AwaitSecondTap:
      state_ = State::Idle;
      return {};
    case State::Pressed:
      state_ = State::Cancelled;
      return {};
    case State::Holding:
      state_ = State::Cancelled;
      return {route_ == TalkRoute::Editor ? TalkGesture::DictationDiscarded
                                          : TalkGesture::HoldCancelled};
    case State::Cancelled:
      return {};
  }
  return {};
}

std::optional<TalkGesture> GestureMachine::tick(Instant now) {
  if (state_ == State::AwaitSecondTap && now >= deadline_) {
    state_ = State::Idle;
    return TalkGesture::Toggle;
  }
  if (state_ == State::Pressed && now >= deadline_) {
    state_ = State::Holding;
    return route_ == TalkRoute::Editor ? TalkGesture::DictationStarted : TalkGesture::HoldStarted;
  }
  return std::nullopt;
}

std::optional<GestureMachine::Instant> GestureMachine::deadline() const {
  if (state_ == State::AwaitSecondTap || state_ == State::Pressed) {
    return deadline_;
  }
  return std::nullopt;
}

}  // namespace zanvel::agent
