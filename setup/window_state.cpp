#include "setup/window_state.h"

#include <algorithm>

namespace zanvel::installer {
namespace {

bool button_phase(Phase phase) { return phase == Phase::Ready || phase == Phase::Failed; }

bool in_box(float x, float y, float left, float top, float right, float bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

}  // namespace

SetupWindowState SetupMachine::initial_state(const SetupOptions& options, bool installed, bool reduced_motion, float scale,
                                             double now) {
  SetupWindowState state;
  state.options = options;
  state.reduced_motion = reduced_motion;
  state.scale = scale;
  state.started_at = now;
  state.qa_mode = options.qa_state.has_value();
  if (!options.qa_state) {
    state.phase = reduced_motion ? SetupPhase{Phase::Ready, installed, {}, 0.0f} : SetupPhase{Phase::Waking, false, {}, 0.0f};
    return state;
  }
  const QaState& qa = *options.qa_state;
  switch (qa.phase) {
    case QaState::Phase::Waking:
      state.phase = {Phase::Waking, false, {}, 0.0f};
      break;
    case QaState::Phase::Idle:
      state.phase = {Phase::Ready, installed, {}, 0.0f};
      break;
    case QaState::Phase::Installing:
      state.phase = {Phase::Installing, false, qa.fraction < 0.5f ? "Checking WebKitGTK..." : "Copying Zanvel...", qa.fraction};
      break;
    case QaState::Phase::Finished:
      state.phase = {Phase::Finished, false, "Zanvel is ready", 0.0f};
      break;
    case QaState::Phase::Failed:
      state.phase = {Phase::Failed, false, "Could not verify the WebKitGTK installer signature.", 0.0f};
      break;
  }
  return state;
}

bool SetupMachine::close_active() const { return state_.phase.phase != Phase::Installing || state_.qa_mode; }

Target SetupMachine::hit(float x, float y) const {
  if (state_.phase.phase == Phase::Installing && !state_.qa_mode) return Target::None;
  if (close_active() && in_box(x, y, 400, 12, 428, 40)) return Target::CloseBox;
  if (button_phase(state_.phase.phase) && in_box(x, y, 128, 224, 312, 266)) return Target::Button;
  return Target::None;
}

void SetupMachine::advance(double now) {
  if (state_.destroyed) return;
  if (!state_.qa_mode && state_.phase.phase == Phase::Waking &&
      static_cast<float>(now - state_.started_at) >= static_cast<float>(kWakingSeconds)) {
    state_.phase = {Phase::Ready, port_.installed(), {}, 0.0f};
  }
  if (state_.finished_at && !state_.qa_mode && now - *state_.finished_at >= kFinishedSeconds) {
    if (wants_launch(state_.options) && state_.launch_target) {
      const std::filesystem::path program = std::move(*state_.launch_target);
      state_.launch_target.reset();
      port_.launch(program);
    }
    state_.exit_code = 0;
    destroy();
  }
}

void SetupMachine::drain(double now) {
  if (!state_.receiver || state_.destroyed) return;
  EventReceiver::Drained drained = state_.receiver->drain();
  for (WorkerEvent& event : drained.events) {
    switch (event.kind) {
      case WorkerEvent::Kind::Progress:
        state_.phase = {Phase::Installing, false, std::move(event.text), event.fraction};
        break;
      case WorkerEvent::Kind::Finished:
        state_.phase = {Phase::Finished, false, "Zanvel is ready", 0.0f};
        state_.launch_target = std::move(event.program);
        state_.finished_at = now;
        // The install stands: closing the window from here on reports success.
        state_.exit_code = 0;
        state_.receiver.reset();
        break;
      case WorkerEvent::Kind::Failed:
        state_.phase = {Phase::Failed, false, std::move(event.text), 0.0f};
        state_.focus = Target::Button;
        state_.exit_code = event.exit_code;
        state_.receiver.reset();
        break;
    }
    if (!state_.receiver) return;
  }
  // A worker that ended without its final event: the install did not finish.
  if (drained.disconnected) {
    state_.receiver.reset();
    state_.phase = {Phase::Failed, false, "Setup stopped before it finished.", 0.0f};
    state_.focus = Target::Button;
  }
}

void SetupMachine::pointer_moved(float x, float y) {
  state_.pointer_x = std::clamp((x - 220.0f) / 170.0f, -1.0f, 1.0f);
  state_.pointer_y = std::clamp((y - 96.0f) / 140.0f, -1.0f, 1.0f);
  state_.hover = hit(x, y);
}

void SetupMachine::clicked(float x, float y) {
  if (state_.destroyed) return;
  state_.focus_ring_visible = false;
  pointer_moved(x, y);
  switch (state_.hover) {
    case Target::CloseBox:
      destroy();
      break;
    case Target::Button:
      start_worker();
      break;
    case Target::None:
      port_.start_drag();
      break;
  }
}

void SetupMachine::key(Key key) {
  if (state_.destroyed) return;
  switch (key) {
    case Key::Tab:
      state_.focus_ring_visible = true;
      if (button_phase(state_.phase.phase)) {
        state_.focus = state_.focus == Target::Button ? Target::CloseBox : Target::Button;
      } else {
        state_.focus = Target::CloseBox;
      }
      break;
    case Key::Enter:
    case Key::Space:
      state_.focus_ring_visible = true;
      if (state_.focus == Target::CloseBox) {
        if (close_active()) destroy();
      } else if (state_.focus == Target::Button && button_phase(state_.phase.phase)) {
        start_worker();
      }
      break;
    case Key::Escape:
      if (close_active()) destroy();
      break;
    case Key::Other:
      break;
  }
}

void SetupMachine::close_requested() { destroy(); }

std::optional<double> SetupMachine::next_deadline() const {
  if (state_.destroyed || state_.qa_mode) return std::nullopt;
  if (state_.phase.phase == Phase::Waking) return state_.started_at + kWakingSeconds;
  if (state_.finished_at) return *state_.finished_at + kFinishedSeconds;
  return std::nullopt;
}

void SetupMachine::start_worker() {
  if (state_.qa_mode || state_.receiver) return;
  state_.phase = {Phase::Installing, false, "Starting setup...", 0.04f};
  state_.receiver = port_.start_worker(state_.options.qa_force_webview2_missing);
}

void SetupMachine::destroy() {
  if (state_.destroyed) return;
  state_.destroyed = true;
  port_.destroy();
}

}  // namespace zanvel::installer
