#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "core/agent/actor_ops.h"
#include "core/agent/narration.h"
#include "core/agent/shared_services.h"
#include "core/agent/tool_runner.h"
#include "core/tools/tool_label.h"
#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/log/log.h"

namespace zanvel::agent::events {

namespace {

namespace ev = voice::event;
namespace cmd = voice::command;

constexpr std::string_view kUserDrawingCue =
    "[user drawing] The user drew on this screen while speaking. Look directly at the bright blue "
    "hand-drawn mark and answer about what they drew on, pointed at, underlined, or surrounded.";
constexpr std::string_view kSearchedTheWeb = "Searched the web";
constexpr std::size_t kRecallMinChars = 6;
constexpr std::size_t kRecallExtraNotes = 3;
constexpr std::uint32_t kScreenLookLimit = 1280;
constexpr float kScreenLookQuality = 0.6f;

// The phase, unless a tool batch runs; publishes only when it was set.
void phase_unless_batch(Actor& agent, AgentPhase phase) {
  if (!agent.tool_batch) {
    agent.status.phase = phase;
    actor::publish_status(agent);
  }
}

void send_held_audio(Actor& agent) {
  if (!agent.held_audio.empty()) {
    actor::send_to_session(agent, cmd::Audio{std::string(agent.held_audio.begin(), agent.held_audio.end())});
    agent.held_audio.clear();
  }
}

bool session_ready(const Actor& agent) { return agent.session && agent.session->link->is_ready(); }

void session_ready_event(Actor& agent, ev::SessionReady ready) {
  const bool close_held_turn = agent.release_pending ||
                               (agent.hold_to_talk && !agent.talking && (!agent.held_audio.empty() || agent.pending_drawing));
  if (auto drawing = std::exchange(agent.pending_drawing, std::nullopt)) {
    if (session_ready(agent)) {
      send_held_audio(agent);
    }
    actor::send_to_session(agent, cmd::ImageContext{std::move(*drawing), std::string(kUserDrawingCue)});
  } else if (!ready.resumed) {
    start_screen_look(agent);
  }
  if (close_held_turn) {
    finish_held_turn(agent);
  } else if (session_ready(agent)) {
    send_held_audio(agent);
  }
  phase_unless_batch(agent, AgentPhase::Listening);
  for (auto& waiting : std::exchange(agent.waiting_for_ready, {})) {
    actor::send_to_session(agent, std::move(waiting));
  }
  if (auto text = std::exchange(agent.pending_text, std::nullopt)) {
    actor::send_to_session(agent, cmd::Text{std::move(*text)});
  }
  agent.mailbox.notices.send(notice::SessionReady{ready.resumed});
}

void audio_event(Actor& agent, ev::Audio audio) {
  const auto bytes = static_cast<std::uint64_t>(audio.pcm.size());
  agent.reply_audio_bytes = agent.reply_audio_bytes > std::numeric_limits<std::uint64_t>::max() - bytes
                                ? std::numeric_limits<std::uint64_t>::max()
                                : agent.reply_audio_bytes + bytes;
  agent.last_activity = runtime::now();
  if (!agent.timing.first_sound) {
    agent.timing.first_sound = true;
    const auto model = agent.deps.live->live_model();
    if (auto ms = first_sound_timing(agent.timing, agent.deps.latency_log.get(), model)) {
      agent.mailbox.notices.send(notice::FirstSoundLatency{*ms});
    }
  }
  talked_over_logging(agent.timing);
  if (agent.timing.reply_muted) {
    return;
  }
  if (!agent.config.text_only) {
    agent.deps.audio->play(std::move(audio.pcm));
  }
  phase_unless_batch(agent, AgentPhase::Speaking);
}

// Held-key speech stamps the calendar time cell at once; open-talk speech only once its turn
// ends without the model dismissing it as noise.
void stamp_speech(Actor& agent) {
  if (agent.talking) {
    note_user_speech(agent);
  } else if (!agent.turn_ignored && !agent.speech_stamp) {
    agent.speech_stamp = std::chrono::system_clock::now();
  }
}

void input_transcript(Actor& agent, ev::InputTranscript piece) {
  agent.turn_words += piece.text;
  stamp_speech(agent);
  agent.exchange.user_text += piece.text;
  agent.last_activity = runtime::now();
  agent.status.caption = caption_tail(agent.exchange.user_text);
  if (!agent.tool_batch && agent.status.phase != AgentPhase::Thinking) {
    agent.status.phase = AgentPhase::Listening;
  }
  actor::publish_status(agent);
}

void output_transcript(Actor& agent, ev::OutputTranscript piece) {
  agent.exchange.reply_text += piece.text;
  agent.talk_over_reply += piece.text;
  if (agent.narration.cue_sent) {
    agent.narration.spoken_after_cue = true;
  }
  agent.status.caption = caption_tail(agent.exchange.reply_text);
  actor::publish_status(agent);
}

boost::asio::awaitable<void> activity_ended(Actor& agent) {
  if (agent.status.phase == AgentPhase::Listening) {
    agent.status.phase = AgentPhase::Thinking;
    actor::publish_status(agent);
  }
  const auto text = std::string(files::trim_unicode(agent.exchange.user_text));
  if (files::count_chars(text) < kRecallMinChars) {
    co_return;
  }
  auto query = text;
  const auto recalled = co_await actor::recall(agent, std::move(query), kRecallExtraNotes);
  if (!recalled.empty()) {
    actor::send_to_session(agent, cmd::ContextText{recalled});
  }
}

void interrupted(Actor& agent) {
  notify_extensions_stop(agent, "you started talking");
  clear_narration(agent);
  agent.timing.reply_muted = false;
  agent.timing.first_sound = false;
  agent.deps.audio->stop_playback();
  agent.speech_stop->notify_waiters();
  phase_unless_batch(agent, AgentPhase::Listening);
}

bool exchange_finished(const Actor& agent) {
  const auto& actions = agent.exchange.actions;
  const bool only_searches =
      std::all_of(actions.begin(), actions.end(), [](const std::string& a) { return a == kSearchedTheWeb; });
  return (!agent.exchange.reply_text.empty() || only_searches) && !agent.tool_batch;
}

void cue_narration(Actor& agent) {
  auto& pending = agent.narration;
  if (auto cue = narration::take_cue(pending, agent.timing.first_sound)) {
    log::write_line(fmt::format("{}: cue to Live: {}", pending.tool_name, cue->first));
    actor::send_to_session(agent, cmd::ToolResponse{std::nullopt, {std::move(cue->second)}});
  }
}

void narration_at_turn_end(Actor& agent) {
  auto& pending = agent.narration;
  if (pending.cue_sent && pending.spoken_after_cue) {
    pending.cue_sent = false;
    pending.spoken_after_cue = false;
    if (!pending.response) {
      if (pending.done) {
        clear_narration(agent);
      }
      return;
    }
    cue_narration(agent);
  } else if (!pending.call_id.empty() && !pending.cue_sent && pending.response) {
    cue_narration(agent);
  } else if (pending.cue_sent) {
    // Her turn ended without a word after the cue: the narration is over all the same.
    clear_narration(agent);
  }
}

void settle_speech_stamp(Actor& agent) {
  if (agent.speech_stamp && !agent.turn_ignored && agent.deps.services && agent.deps.services->calendar_time) {
    agent.deps.services->calendar_time->record({*agent.speech_stamp, agent.turn_words, std::string(kVoiceConversation)});
  }
  agent.speech_stamp.reset();
  agent.turn_ignored = false;
}

boost::asio::awaitable<void> turn_complete(Actor& agent) {
  settle_speech_stamp(agent);
  agent.turn_words.clear();
  agent.timing.first_sound = false;
  agent.timing.reply_muted = false;
  if (!agent.deps.audio->is_playing()) {
    talk_over::reset(agent);
  }
  if (exchange_finished(agent)) {
    lifecycle::record_exchange(agent, false);
    actor::flush_app_notes(agent);
    if (agent.config.text_only || !agent.deps.audio->is_playing()) {
      co_await lifecycle::end_conversation(agent);
      if (!agent.session) {
        co_return;
      }
    }
  }
  narration_at_turn_end(agent);
}

std::string string_member(const nlohmann::json& call, const char* key) {
  if (call.is_object() && call.contains(key) && call[key].is_string()) {
    return call[key].get<std::string>();
  }
  return {};
}

void tool_calls(Actor& agent, ev::ToolCalls event) {
  agent.last_activity = runtime::now();
  const auto narrated = agent.deps.extensions ? agent.deps.extensions->narrated_tools() : std::set<std::string>{};
  const bool deferred = !agent.session || agent.session->link->takes_deferred_results();
  std::vector<tool_runner::BatchEntry> batch;
  for (auto& call : event.calls) {
    tool_runner::BatchEntry entry{string_member(call, "id"), string_member(call, "name"),
                                  call.is_object() && call.contains("args") ? call["args"] : nlohmann::json::object(),
                                  {}};
    entry.label = tools::tool_label(entry.name, entry.arguments);
    agent.tools_used.push_back(entry.name);
    if (entry.name == "ignore_audio") {
      agent.turn_ignored = true;
      agent.speech_stamp.reset();
    }
    agent.exchange.actions.push_back(entry.label);
    log::write_line(tools::tool_log_line("tool", entry.name, entry.arguments));
    if (deferred && narrated.contains(entry.name)) {
      narration::start(agent, std::move(entry));
    } else {
      batch.push_back(std::move(entry));
    }
  }
  if (batch.empty()) {
    return;
  }
  cancel_tool_batch(agent);
  agent.tool_batch.emplace(tool_runner::start_batch(agent, std::move(batch), narrated));
}

void tool_calls_cancelled(Actor& agent) {
  log::write_line("live: the cloud cancelled the running tool calls");
  cancel_tool_batch(agent);
  agent.status.action_text.clear();
  agent.status.phase = AgentPhase::Listening;
  actor::publish_status(agent);
}

void web_searches(Actor& agent, ev::WebSearches event) {
  agent.last_activity = runtime::now();
  std::string joined;
  for (const auto& query : event.queries) {
    joined += (joined.empty() ? "" : ", ") + query;
  }
  log::write_line("live: searched " + files::redact_secrets(joined));
  agent.web_searches.insert(agent.web_searches.end(), event.queries.begin(), event.queries.end());
  auto& actions = agent.exchange.actions;
  if (std::find(actions.begin(), actions.end(), kSearchedTheWeb) == actions.end()) {
    actions.emplace_back(kSearchedTheWeb);
  }
}

boost::asio::awaitable<void> ended(Actor& agent, ev::Ended event) {
  const auto message = event.reason.text();
  log::write_line("agent: failed: " + message);
  std::string reason = "error: " + message;
  co_await lifecycle::finish_conversation(agent, std::move(reason));
  actor::set_error(agent, message);
}

boost::asio::awaitable<void> screen_look_task(std::shared_ptr<ScreenCapture> screen, std::uint64_t generation,
                                              WakingSender<ScreenFrame> frames) {
  if (auto jpeg = co_await screen->capture(kScreenLookLimit, kScreenLookQuality)) {
    ScreenFrame frame{generation, std::move(*jpeg)};
    co_await frames.send(std::move(frame));
  }
}

}  // namespace

boost::asio::awaitable<void> handle_live_event(Actor& agent, voice::LiveEvent event) {
  if (auto* ready = std::get_if<ev::SessionReady>(&event)) {
    session_ready_event(agent, *ready);
  } else if (auto* audio = std::get_if<ev::Audio>(&event)) {
    audio_event(agent, std::move(*audio));
  } else if (auto* heard = std::get_if<ev::InputTranscript>(&event)) {
    input_transcript(agent, std::move(*heard));
  } else if (auto* said = std::get_if<ev::OutputTranscript>(&event)) {
    output_transcript(agent, std::move(*said));
  } else if (std::holds_alternative<ev::ActivityEnded>(event)) {
    co_await activity_ended(agent);
  } else if (std::holds_alternative<ev::Interrupted>(event)) {
    interrupted(agent);
  } else if (std::holds_alternative<ev::TurnComplete>(event)) {
    co_await turn_complete(agent);
  } else if (auto* calls = std::get_if<ev::ToolCalls>(&event)) {
    tool_calls(agent, std::move(*calls));
  } else if (std::holds_alternative<ev::ToolCallsCancelled>(event)) {
    tool_calls_cancelled(agent);
  } else if (auto* searches = std::get_if<ev::WebSearches>(&event)) {
    web_searches(agent, std::move(*searches));
  } else if (std::holds_alternative<ev::Reconnecting>(event)) {
    agent.status.phase = AgentPhase::Connecting;
    actor::publish_status(agent);
  } else if (auto* end = std::get_if<ev::Ended>(&event)) {
    co_await ended(agent, std::move(*end));
  }
}

void start_screen_look(Actor& agent) {
  if (!session_ready(agent) || !agent.session->link->takes_screen_frames()) {
    return;
  }
  agent.screen_look.reset();
  agent.screen_generation = raised(agent.screen_generation);
  agent.screen_look.emplace(runtime::spawn(
      agent.runtime, screen_look_task(agent.deps.screen, agent.screen_generation, agent.screen_frames.sender)));
}

void notify_extensions_stop(Actor& agent, const std::string& reason) {
  if (!agent.deps.extensions) {
    return;
  }
  boost::asio::post(agent.runtime.blocking_pool(),
                    [host = agent.deps.extensions, reason] { host->notify_stop(reason); });
}

void finish_held_turn(Actor& agent) {
  if (!agent.session) {
    agent.release_pending = false;
    return;
  }
  if (!agent.session->link->is_ready()) {
    agent.release_pending = true;
    return;
  }
  agent.release_pending = false;
  send_held_audio(agent);
  actor::send_to_session(agent, cmd::AudioStreamEnd{});
  log::write_line("agent: talk key released");
}

void note_user_speech(Actor& agent) {
  if (agent.deps.services && agent.deps.services->calendar_time) {
    agent.deps.services->calendar_time->record(
        {std::chrono::system_clock::now(), agent.turn_words, std::string(kVoiceConversation)});
  }
}

std::string caption_tail(std::string_view text) { return std::string(files::last_chars(text, 120)); }

void cancel_tool_batch(Actor& agent) {
  agent.tool_batch.reset();
  agent.tool_generation = raised(agent.tool_generation);
}

void clear_narration(Actor& agent) { agent.narration = PendingNarration{}; }

}  // namespace zanvel::agent::events
