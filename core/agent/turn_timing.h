// Turn timing: how soon her first reply sound follows the user's last words, the lines logged
// when her audio returns or is dropped after she was talked over, and the microphone report of
// one reply. The steps run on the agent's task over its TurnTiming record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/latency_history.h"
#include "core/runtime/clock.h"

namespace zanvel::agent {

struct TurnTiming {
  bool first_sound = false;
  std::optional<runtime::Clock::time_point> last_heard;
  std::optional<runtime::Clock::time_point> last_reported;
  runtime::Clock::duration tool_time{};
  std::optional<runtime::Clock::time_point> talked_over;
  bool dropped_logged = false;
  bool reply_muted = false;
  // While her reply plays.
  float loudest_raw = 0;
  float loudest_cancelled = 0;
  std::uint64_t speech_chunks = 0;
};

// Reports the first sound of a turn once per last-heard instant, recording it in `history`
// when given. Gives the delay in ms for the FirstSoundLatency notice, none when nothing was
// reported.
std::optional<std::uint64_t> first_sound_timing(TurnTiming& timing, LatencyHistory* history,
                                                const std::string& model);

void talked_over_logging(TurnTiming& timing);

// Logs the microphone report of her speech for `reason` and resets its counters.
void speech_report(TurnTiming& timing, std::string_view reason);

// Whole milliseconds from `from` to `to`; 0 when `to` is earlier.
std::uint64_t elapsed_ms(runtime::Clock::time_point from, runtime::Clock::time_point to);

}  // namespace zanvel::agent
