// The setup window's state and its machine: the five phases, keyboard and pointer input, the
// worker's events and the timed steps (the end of the opening animation, the close after a
// finished install). Time comes in as seconds on the caller's clock; the window's effects go
// through a port, so that the machine runs the same on a fake clock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "setup/options.h"
#include "setup/worker_channel.h"

namespace zanvel::installer {

enum class Phase { Waking, Ready, Installing, Finished, Failed };

struct SetupPhase {
  Phase phase = Phase::Waking;
  bool is_update = false;  // Ready
  std::string text;        // Installing: the step; Finished, Failed: the message
  float progress = 0.0f;   // Installing
};

enum class Target { None, Button, CloseBox };
enum class Key { Tab, Enter, Space, Escape, Other };

struct FaceAnimation {
  std::uint64_t random = 0x9E3779B97F4A7C15ull;
  float last_frame = 0.0f;
  float gaze_x = 0.0f, gaze_y = 0.0f;
  float openness = 0.0f;
  float wake = 0.05f;
  float next_blink = 3.1f;
  float last_blink = -10.0f;
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual void destroy() = 0;
  virtual void start_drag() = 0;
  virtual bool installed() = 0;
  // Starts the worker thread; gives the channel's receiving end.
  virtual EventReceiver start_worker(bool force_webkit_missing) = 0;
  virtual void launch(const std::filesystem::path& program) = 0;
};

struct SetupWindowState {
  SetupPhase phase;
  Target focus = Target::Button;
  bool focus_ring_visible = false;
  Target hover = Target::None;
  bool reduced_motion = false;
  bool qa_mode = false;
  SetupOptions options;
  float pointer_x = 0.0f, pointer_y = 0.0f;
  double started_at = 0.0;
  std::optional<double> finished_at;
  std::optional<std::filesystem::path> launch_target;
  std::optional<EventReceiver> receiver;
  int exit_code = 8;
  float scale = 1.0f;
  FaceAnimation face;
  bool destroyed = false;
};

inline constexpr double kWakingSeconds = 0.7;
inline constexpr double kFinishedSeconds = 1.1;

class SetupMachine {
 public:
  SetupMachine(SetupWindowState state, WindowPort& port) : state_(std::move(state)), port_(port) {}

  // The first phase from the options; qa_mode for any qa state.
  static SetupWindowState initial_state(const SetupOptions& options, bool installed, bool reduced_motion, float scale,
                                        double now);

  // The timed steps that are due at `now`.
  void advance(double now);
  // Applies every event the worker has sent.
  void drain(double now);
  void pointer_moved(float logical_x, float logical_y);
  void clicked(float logical_x, float logical_y);
  void key(Key key);
  // The system's close: the window goes in any phase.
  void close_requested();

  // The next instant a timed step falls due, if one is pending.
  std::optional<double> next_deadline() const;

  SetupWindowState& state() { return state_; }
  const SetupWindowState& state() const { return state_; }

 private:
  void start_worker();
  void destroy();
  Target hit(float x, float y) const;
  bool close_active() const;

  SetupWindowState state_;
  WindowPort& port_;
};

}  // namespace zanvel::installer
