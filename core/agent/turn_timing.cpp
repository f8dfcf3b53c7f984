#include "core/agent/turn_timing.h"

#include <chrono>

#include <fmt/format.h>

#include "core/log/log.h"

namespace zanvel::agent {

namespace {

std::uint64_t whole_ms(runtime::Clock::duration span) {
  if (span.count() <= 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

}  // namespace

std::uint64_t elapsed_ms(runtime::Clock::time_point from, runtime::Clock::time_point to) {
  return whole_ms(to - from);
}

std::optional<std::uint64_t> first_sound_timing(TurnTiming& timing, LatencyHistory* history,
                                                const std::string& model) {
  if (!timing.last_heard || timing.last_heard == timing.last_reported) {
    return std::nullopt;
  }
  timing.last_reported = timing.last_heard;
  const auto elapsed = elapsed_ms(*timing.last_heard, runtime::now());
  log::write_line(fmt::format(
      "timing: Zanvel's first sound came {} ms after it last heard you ({} ms of that in tools)",
      elapsed, whole_ms(timing.tool_time)));
  if (history) {
    if (auto recorded = history->record(model, elapsed); !recorded) {
      log::write_line("latency: record failed: " + latency_error_text(recorded.error()));
    }
  }
  timing.tool_time = {};
  return elapsed;
}

void talked_over_logging(TurnTiming& timing) {
  if (!timing.talked_over) {
    return;
  }
  const auto ms = elapsed_ms(*timing.talked_over, runtime::now());
  if (!timing.reply_muted) {
    log::write_line(fmt::format("agent: her audio plays again {} ms after you talked over her", ms));
    timing.talked_over.reset();
  } else if (!timing.dropped_logged) {
    log::write_line(fmt::format("agent: her audio {} ms after you talked over her is dropped", ms));
    timing.dropped_logged = true;
  }
}

void speech_report(TurnTiming& timing, std::string_view reason) {
  log::write_line(fmt::format(
      "audio: while Zanvel spoke ({}): microphone loudest {:.2f} raw, {:.2f} after echo "
      "cancelling, {} chunks loud enough for speech",
      reason, timing.loudest_raw, timing.loudest_cancelled, timing.speech_chunks));
  timing.loudest_raw = 0;
  timing.loudest_cancelled = 0;
  timing.speech_chunks = 0;
}

}  // namespace zanvel::agent
