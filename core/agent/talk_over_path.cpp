#include <fmt/format.h>

#include "core/agent/actor_ops.h"
#include "core/files/redact.h"
#include "core/log/log.h"

namespace zanvel::agent::talk_over {

namespace {

constexpr float kLoudChunk = 0.15f;
constexpr runtime::Clock::duration kOnsetGap = std::chrono::seconds(3);

bool applies(const Actor& agent) {
  const bool she_speaks = agent.deps.audio->is_playing() || (agent.timing.first_sound && !agent.timing.reply_muted);
  return she_speaks && !agent.talking && !agent.config.platform_speech;
}

boost::asio::awaitable<void> check_task(std::vector<float> samples, std::string reply,
                                        std::shared_ptr<Transcriber> transcriber,
                                        WakingSender<TalkOverResult> results) {
  auto heard = co_await transcriber->transcribe(std::move(samples));
  if (!heard) {
    log::write_line("agent: talk-over check failed: " + heard.error());
  }
  TalkOverResult result{heard.value_or(std::string()), std::move(reply)};
  co_await results.send(std::move(result));
}

void cut_her_off(Actor& agent, const std::string& heard, bool first_sound) {
  log::write_line(fmt::format("agent: you talked over Zanvel; she stops (heard \"{}\")", files::redact_secrets(heard)));
  speech_report(agent.timing, "you talked over her");
  log::write_line(fmt::format("agent: at the cut, her reply was {}, {}",
                              agent.timing.first_sound ? "still arriving" : "all received",
                              agent.deps.audio->is_playing() ? "still playing" : "not playing"));
  agent.timing.talked_over = runtime::now();
  agent.timing.dropped_logged = false;
  auto window = agent.talk_over.window;
  events::notify_extensions_stop(agent, "you started talking");
  events::clear_narration(agent);
  agent.timing.first_sound = false;
  agent.timing.reply_muted = false;
  agent.deps.audio->stop_playback();
  agent.speech_stop->notify_waiters();
  if (!agent.tool_batch) {
    agent.status.phase = AgentPhase::Listening;
    actor::publish_status(agent);
  } else {
    log::write_line("agent: talking over her cancels the running tool calls");
    events::cancel_tool_batch(agent);
    agent.status.action_text.clear();
    agent.status.phase = AgentPhase::Listening;
    actor::publish_status(agent);
  }
  agent.timing.reply_muted = first_sound;
  reset(agent);
  for (std::size_t at = 0; at < window.size(); at += kReplayChunkBytes) {
    const auto end = std::min(window.size(), at + kReplayChunkBytes);
    route_mic_chunk(agent, std::vector<std::uint8_t>(window.begin() + at, window.begin() + end), 0);
  }
}

}  // namespace

void route_mic_chunk(Actor& agent, std::vector<std::uint8_t> pcm, float level) {
  if (level > kLoudChunk) {
    const auto now = runtime::now();
    if (!agent.timing.last_heard || now - *agent.timing.last_heard > kOnsetGap) {
      events::start_screen_look(agent);
    }
    agent.timing.last_heard = now;
  }
  if (!applies(agent)) {
    if (agent.session && agent.session->link->is_ready()) {
      if (!agent.held_audio.empty()) {
        actor::send_to_session(agent, voice::command::Audio{std::string(agent.held_audio.begin(), agent.held_audio.end())});
        agent.held_audio.clear();
      }
      actor::send_to_session(agent, voice::command::Audio{std::string(pcm.begin(), pcm.end())});
    } else {
      agent.held_audio.insert(agent.held_audio.end(), pcm.begin(), pcm.end());
      actor::keep_newest(agent.held_audio, kHeldAudioBytes);
    }
    return;
  }
  auto samples = append_audio(agent.talk_over, pcm);
  if (!samples || agent.check_running) {
    return;
  }
  agent.check_running = true;
  agent.talk_over_task.emplace(runtime::spawn(
      agent.runtime,
      check_task(std::move(*samples), agent.talk_over_reply, agent.deps.transcriber, agent.talk_over_results.sender)));
}

void handle_result(Actor& agent, TalkOverResult result) {
  agent.check_running = false;
  if (agent.talk_over_task) {
    agent.talk_over_task->release();
    agent.talk_over_task.reset();
  }
  if (!agent.deps.audio->is_playing() && !(agent.timing.first_sound && !agent.timing.reply_muted)) {
    return;
  }
  const bool first_sound = agent.timing.first_sound;
  const bool fresh = is_new_speech(result.heard, result.reply);
  const bool stop = fresh && agent.talk_over.last_check_was_new;
  agent.talk_over.last_check_was_new = fresh;
  log::write_line(fmt::format("agent: while Zanvel spoke, Parakeet heard \"{}\" (not hers: {}, stops her: {})",
                              files::redact_secrets(result.heard), fresh, stop));
  if (stop) {
    cut_her_off(agent, result.heard, first_sound);
  }
}

void reset(Actor& agent) {
  agent.talk_over_reply.clear();
  agent.talk_over = TalkOverState{};
}

}  // namespace zanvel::agent::talk_over
