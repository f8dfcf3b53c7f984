// The cursor halo: a short-lived click-through ring ("cursor-halo") centred on each point where
// the assistant moves or clicks the pointer, one sample per request, hidden 1.1 s after the
// latest. `request` and `callback` are safe from any thread; the rest runs on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/input_tools/input_tools.h"
#include "core/runtime/clock.h"
#include "core/runtime/runtime.h"

namespace zanvel::shell {
class Shell;
}

namespace zanvel::cursor_halo {

// How long a halo stays, and how long a sample waits for the page.
inline constexpr std::chrono::milliseconds kHaloLife{1100};

struct HaloSample {
  double x = 0;  // physical screen pixels
  double y = 0;
  double scale = 1;
  bool click = false;
  double age = 0;  // milliseconds from the request to the send
};

nlohmann::ordered_json to_json(const std::vector<HaloSample>& samples);

// The halo's bookkeeping, a managed state: samples waiting for the page, the latest request's
// generation and whether the page said it is ready. Safe from any thread.
class Halo {
 public:
  using Time = runtime::Clock::time_point;

  struct Noted {
    std::uint64_t generation = 0;
    std::vector<HaloSample> send;  // empty while the page is not ready
  };

  explicit Halo(runtime::Runtime& runtime) : runtime_(runtime) {}

  // A new request: the sample to send now, or kept (with the stale ones dropped) until ready.
  Noted note_request(HaloSample sample, Time requested_at, Time now);
  // The page is ready: the samples younger than the halo's life, their ages renewed. With no
  // window yet they stay pending.
  std::vector<HaloSample> take_ready(Time now, bool window_exists);
  bool is_current(std::uint64_t generation) const;
  runtime::Runtime& runtime() { return runtime_; }

 private:
  struct Pending {
    HaloSample sample;
    Time requested_at;
  };

  runtime::Runtime& runtime_;
  mutable std::mutex mutex_;
  std::vector<Pending> pending_;
  std::uint64_t generation_ = 0;
  bool ready_ = false;
};

// How long the hide timer still sleeps for a request made at `requested_at`.
runtime::Clock::duration hide_delay(runtime::Clock::time_point requested_at, runtime::Clock::time_point now);

// Registers the halo state and the "cursor-halo-ready" listener; call once at start-up.
void install(shell::Shell& app, runtime::Runtime& runtime);

// Queues the halo for one point (physical pixels) on the main thread.
void request(shell::Shell& app, double x, double y, bool click);

// The pointer tools' halo callback: a request per event, a press as a click.
input_tools::HaloCallback callback(shell::Shell& app);

// Main thread: shows the halo for one request made at `requested_at`.
void open_window(shell::Shell& app, double x, double y, bool click, runtime::Clock::time_point requested_at);

}  // namespace zanvel::cursor_halo
