// The hoop overlay: a click-through window ("hoop") that the island page places, shows and hides
// with `island_hoop_command`, relaying the page's render state to the hoop page as "hoop-state".
// The core reads only the state's panel and visible flag. `handle_command` and `publish_state`
// are safe from any thread; window work runs in steps on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/dispatch.h"
#include "app/island/geometry.h"
#include "core/json/describe.h"
#include "core/runtime/runtime.h"

namespace zanvel::shell {
class Shell;
}

namespace zanvel::island_hoop {

// How long an animated hide leaves the window on screen.
inline constexpr std::chrono::milliseconds kHideDelay{380};
inline constexpr int kHoopWidth = 124;
inline constexpr int kHoopHeight = 236;

struct HoopWireState {
  bool visible = false;
  std::string edge;
  island::ScreenRect panel;
  island::ScreenRect board;
  double face = 0;
  double back = 0;
  double front = 0;
  double rim = 0;
  std::uint32_t streak = 0;
  std::uint32_t swish_tick = 0;
  std::uint32_t miss_tick = 0;
  bool reduce_motion = false;
};

constexpr auto describe_json(json::Tag<HoopWireState>) {
  return json::record("HoopWireState", json::field("visible", &HoopWireState::visible),
                      json::field("edge", &HoopWireState::edge), json::field("panel", &HoopWireState::panel),
                      json::field("board", &HoopWireState::board), json::field("face", &HoopWireState::face),
                      json::field("back", &HoopWireState::back), json::field("front", &HoopWireState::front),
                      json::field("rim", &HoopWireState::rim), json::field("streak", &HoopWireState::streak),
                      json::field("swishTick", &HoopWireState::swish_tick),
                      json::field("missTick", &HoopWireState::miss_tick),
                      json::field("reduceMotion", &HoopWireState::reduce_motion));
}

struct Show {
  HoopWireState state;
  std::string screen_id;
};
struct Update {
  HoopWireState state;
};
struct Hide {
  HoopWireState state;
  bool animated = false;
};

constexpr auto describe_json(json::Tag<Show>) {
  return json::record("Show", json::field("state", &Show::state), json::field("screenID", &Show::screen_id));
}
constexpr auto describe_json(json::Tag<Update>) {
  return json::record("Update", json::field("state", &Update::state));
}
constexpr auto describe_json(json::Tag<Hide>) {
  return json::record("Hide", json::field("state", &Hide::state), json::field("animated", &Hide::animated));
}

struct HoopCommand : std::variant<Show, Update, Hide> {
  using variant::variant;
};

constexpr auto describe_json(json::Tag<HoopCommand>) {
  return json::family<HoopCommand>("HoopCommand", "action", json::alternative<Show>("show"),
                                   json::alternative<Update>("update"), json::alternative<Hide>("hide"));
}

// The state published last and whether the hoop page has said it is ready, a managed state.
// Safe from any thread; the mutex is held while a state is sent, so the page gets states in the
// order they were stored.
class HoopHost {
 public:
  explicit HoopHost(runtime::Runtime& runtime) : runtime_(runtime) {}

  // Stores the state; sends it through `send` while locked when the page is ready.
  template <class Send>
  void publish(HoopWireState state, const Send& send) {
    std::lock_guard lock(mutex_);
    last_ = std::move(state);
    if (ready_) send(*last_);
  }
  // Marks the page ready; sends the stored state, if any, through `send` while locked.
  template <class Send>
  void mark_ready(const Send& send) {
    std::lock_guard lock(mutex_);
    ready_ = true;
    if (last_) send(*last_);
  }
  // Whether a delayed hide should hide: no state, or the last one is not visible.
  bool hide_due() const;
  std::optional<HoopWireState> last_state() const;
  runtime::Runtime& runtime() { return runtime_; }

 private:
  runtime::Runtime& runtime_;
  mutable std::mutex mutex_;
  std::optional<HoopWireState> last_;
  bool ready_ = false;
};

// "hoop-state" in the wire's key order; non-finite numbers are null.
nlohmann::ordered_json to_json(const HoopWireState& state);

// Registers the host (an existing one is kept) and the "hoop-ready" listener; main thread, once.
void install(shell::Shell& app, runtime::Runtime& runtime);

// Queues the command's window work on the main thread with the displays known now.
void handle_command(shell::Shell& app, HoopCommand command);

// Main thread: the command's effect on the window and the page.
void run_command(shell::Shell& app, const HoopCommand& command, const std::vector<island::IslandDisplay>& displays);

// Stores the state and, once the page is ready, sends it. Send failures are dropped.
void publish_state(shell::Shell& app, HoopWireState state);

// "hoop-state" to the window "hoop".
std::expected<void, shell::ShellError> emit_state(shell::Shell& app, const HoopWireState& state);

// The "island_hoop_command" row.
void add_hoop_command(commands::CommandTable& table);

}  // namespace zanvel::island_hoop
