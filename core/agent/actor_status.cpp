#include <algorithm>
#include <cmath>
#include <limits>

#include "core/agent/actor_ops.h"
#include "core/log/log.h"

namespace zanvel::agent::actor {

namespace {

// The larger of the two; a NaN level changes nothing.
float louder(float current, float level) { return std::isnan(level) ? current : std::max(current, level); }

bool waits_for_ready(const voice::LiveCommand& command) {
  return std::holds_alternative<voice::command::Text>(command) ||
         std::holds_alternative<voice::command::ContextText>(command) ||
         std::holds_alternative<voice::command::ToolResponse>(command);
}

void count_chunk(Actor& agent, float level, bool playing) {
  auto& stats = agent.mic_stats;
  stats.chunks = raised(stats.chunks);
  stats.loudest = louder(stats.loudest, level);
  if (playing) {
    agent.timing.loudest_cancelled = louder(agent.timing.loudest_cancelled, level);
    if (level > kMicSpeechLevel) {
      agent.timing.speech_chunks = raised(agent.timing.speech_chunks);
    }
  }
  if (level == 0) {
    stats.silent_chunks = raised(stats.silent_chunks);
  }
}

}  // namespace

void publish_status(Actor& agent) { agent.mailbox.state.send(agent.status); }

void publish_mic_closed(Actor& agent) {
  agent.status.mic_closed = agent.hold_to_talk && agent.session && !agent.talking;
  publish_status(agent);
}

void set_error(Actor& agent, const std::string& message) {
  agent.status.error_text = message;
  agent.status.phase = AgentPhase::Error;
  publish_status(agent);
  agent.mailbox.notices.send(notice::Failed{message});
  agent.error_deadline = runtime::now() + kErrorShownFor;
}

void send_to_session(Actor& agent, voice::LiveCommand command) {
  if (!agent.session) {
    return;
  }
  const bool may_wait = waits_for_ready(command);
  auto copy = may_wait ? std::optional<voice::LiveCommand>(command) : std::nullopt;
  auto sent = agent.session->link->send(std::move(command));
  if (!sent) {
    log::write_line("agent: send to voice session failed: " + sent.error().message());
  } else if (*sent == voice::SendOutcome::DroppedNotReady && copy) {
    agent.waiting_for_ready.push_back(std::move(*copy));
  }
}

void flush_app_notes(Actor& agent) {
  if (agent.app_notes.empty()) {
    return;
  }
  std::string joined;
  for (const auto& note : agent.app_notes) {
    joined += (joined.empty() ? "" : "\n") + note;
  }
  agent.app_notes.clear();
  send_to_session(agent, voice::command::Text{"[App] " + joined + "\nTell the user in one short sentence."});
}

float mic_level(std::span<const std::uint8_t> pcm) {
  const std::size_t samples = pcm.size() / 2;
  if (samples == 0) {
    return 0;
  }
  double sum = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto value = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    const double scaled = value / 32768.0;
    sum += scaled * scaled;
  }
  return static_cast<float>(std::min(1.0, kMicLevelGain * std::sqrt(sum / static_cast<double>(samples))));
}

void keep_newest(std::vector<std::uint8_t>& buffer, std::size_t limit) {
  if (buffer.size() > limit) {
    buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(limit));
  }
}

void mic_intake(Actor& agent, std::vector<std::uint8_t> pcm, float level, bool with_stats) {
  if (with_stats) {
    const bool playing = agent.deps.audio->is_playing();
    if (agent.mic_started) {
      count_chunk(agent, level, playing);
    }
  }
  if (!on_mic_audio(agent, std::move(pcm), level)) {
    level = 0;
  }
  agent.status.mic_level = level;
  publish_status(agent);
}

bool on_mic_audio(Actor& agent, std::vector<std::uint8_t> pcm, float level) {
  if (agent.session && (!agent.hold_to_talk || agent.talking)) {
    talk_over::route_mic_chunk(agent, std::move(pcm), level);
    return true;
  }
  agent.preroll.insert(agent.preroll.end(), pcm.begin(), pcm.end());
  keep_newest(agent.preroll, kPrerollBytes);
  return false;
}

}  // namespace zanvel::agent::actor
