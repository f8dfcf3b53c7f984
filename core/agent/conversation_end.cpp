#include <fmt/format.h>

#include "core/agent/actor_ops.h"
#include "core/files/redact.h"
#include "core/log/log.h"
#include "core/util/text.h"

namespace zanvel::agent {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    text += (text.empty() ? "" : std::string(separator)) + part;
  }
  return text;
}

// Registers a memory pass; passes that have finished are let go first.
void add_background(Actor& agent, runtime::TaskHandle<void> task) {
  std::erase_if(agent.background, [](const runtime::TaskHandle<void>& done) { return done.is_finished(); });
  agent.background.push_back(std::move(task));
}

void stop_side_tasks(Actor& agent) {
  agent.screen_look.reset();
  agent.screen_generation = raised(agent.screen_generation);
  events::cancel_tool_batch(agent);
  agent.talk_over_task.reset();
}

void report_microphone(Actor& agent) {
  if (agent.mic_started) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(runtime::now() - *agent.mic_started).count();
    log::write_line(fmt::format("audio: microphone gave {} chunks in {} s, {} silent, loudest {:.2f}",
                                agent.mic_stats.chunks, std::max<std::int64_t>(seconds, 0),
                                agent.mic_stats.silent_chunks, agent.mic_stats.loudest));
  }
  agent.mic_started.reset();
  agent.mic_stats = MicStatistics{};
}

void reset_after_finish(Actor& agent) {
  agent.status.phase = AgentPhase::Idle;
  agent.status.caption.clear();
  agent.status.action_text.clear();
  agent.status.mic_level = 0;
  agent.status.out_level = 0;
  agent.status.mic_closed = false;
  agent.timing.last_heard.reset();
  agent.timing.last_reported.reset();
  agent.timing.first_sound = false;
  agent.timing.reply_muted = false;
  agent.timing.talked_over.reset();
  agent.app_notes.clear();
  agent.hold_to_talk = false;
  agent.held_audio.clear();
  agent.pending_drawing.reset();
  agent.release_pending = false;
  events::clear_narration(agent);
  agent.end_requested = false;
  agent.check_running = false;
  talk_over::reset(agent);
  agent.recalled_notes.clear();
  agent.waiting_for_ready.clear();
  agent.speech_stamp.reset();
  agent.turn_ignored = false;
}

boost::asio::awaitable<void> consolidate_task(std::shared_ptr<chat::MemoryStore> memory,
                                              std::shared_ptr<chat::PassModel> model, std::string transcript) {
  co_await memory->consolidate_session(std::move(model), std::move(transcript));
}

void consolidate(Actor& agent) {
  auto lines = std::exchange(agent.transcript, {});
  if (lines.empty() || !agent.deps.memory_model || !agent.deps.memory) {
    return;
  }
  add_background(agent, runtime::spawn(
      agent.runtime, consolidate_task(agent.deps.memory, agent.deps.memory_model, joined(lines, "\n"))));
}

}  // namespace

namespace lifecycle {

boost::asio::awaitable<void> exchange_memory_task(std::shared_ptr<chat::MemoryStore> memory,
                                                  std::shared_ptr<chat::PassModel> model, std::string user_text,
                                                  std::string reply_text, std::vector<std::string> actions) {
  co_await memory->extract_exchange(std::move(model), std::move(user_text), std::move(reply_text), std::move(actions));
}

boost::asio::awaitable<void> finish_conversation(Actor& agent, std::string reason) {
  auto session = std::exchange(agent.session, std::nullopt);
  if (!session) {
    co_return;
  }
  agent.pending_text.reset();
  record_exchange(agent, true);
  log::write_line("agent: conversation ended: " + reason);
  stop_side_tasks(agent);
  report_microphone(agent);
  agent.deps.audio->stop();
  agent.speech_stop->notify_waiters();
  agent.mic_open = false;
  co_await session->link->close();
  session.reset();
  reset_after_finish(agent);
  consolidate(agent);
  actor::publish_status(agent);
  agent.mailbox.notices.send(notice::ConversationEnded{reason});
  if (wake_word_wanted(agent)) {
    (void)agent.deps.audio->resume_wake_word();
  }
}

void record_exchange(Actor& agent, bool last) {
  auto exchange = std::exchange(agent.exchange, {});
  if (exchange.user_text.empty() && exchange.reply_text.empty() && exchange.actions.empty()) {
    return;
  }
  if (!util::trim_whitespace(exchange.reply_text).empty()) {
    agent.ignored_audio = 0;
  }
  const auto actions = joined(exchange.actions, "; ");
  agent.transcript.push_back("User: " + exchange.user_text);
  if (!exchange.actions.empty()) {
    agent.transcript.push_back("\tActions: " + actions);
  }
  agent.transcript.push_back("Zanvel: " + exchange.reply_text);
  log::write_line(files::redact_secrets(
      fmt::format("exchange{}: user={}{}\n | zanvel={}", last ? " (last before the conversation ended)" : "",
                  exchange.user_text, exchange.actions.empty() ? "" : " | actions=" + actions, exchange.reply_text)));
  if (agent.deps.memory_model && agent.deps.memory) {
    add_background(agent, runtime::spawn(
        agent.runtime, exchange_memory_task(agent.deps.memory, agent.deps.memory_model, exchange.user_text,
                                            exchange.reply_text, exchange.actions)));
  }
  agent.mailbox.notices.send(notice::Exchange{std::move(exchange.user_text), std::move(exchange.reply_text)});
}

boost::asio::awaitable<void> end_conversation(Actor& agent) {
  speech_report(agent.timing, "she finished");
  talk_over::reset(agent);
  agent.speech_stop->notify_waiters();
  if (agent.end_requested) {
    std::string reason = "Zanvel ended it (end_conversation)";
    co_await lifecycle::finish_conversation(agent, std::move(reason));
  } else if (agent.status.phase == AgentPhase::Thinking || agent.status.phase == AgentPhase::Speaking) {
    agent.status.phase = AgentPhase::Listening;
    actor::publish_status(agent);
  }
}

}  // namespace lifecycle

namespace talk_key {

boost::asio::awaitable<void> shortcut_release(Actor& agent) {
  if (!agent.talking) {
    co_return;
  }
  agent.talking = false;
  agent.press_instant.reset();
  if (agent.session_at_press) {
    if (agent.session) {
      agent.session->link->set_holds_turns(agent.hold_to_talk);
    }
  } else {
    std::string reason = "the talk key was part of a shortcut";
    co_await lifecycle::finish_conversation(agent, std::move(reason));
  }
  actor::publish_mic_closed(agent);
}

}  // namespace talk_key

}  // namespace zanvel::agent
