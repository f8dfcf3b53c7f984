#include "core/agent/actor.h"

#include <cmath>

#include <array>
#include <random>

#include <fmt/format.h>

#include "core/agent/actor_ops.h"
#include "core/agent/internal_results.h"
#include "core/agent/narration.h"
#include "audio/pcm.h"
#include "core/log/log.h"
#include "core/runtime/select.h"
#include "core/runtime/timer.h"

namespace zanvel::agent {

Actor::Actor(runtime::Runtime& runtime, AgentConfig config, AgentDeps deps, AgentMailbox mailbox)
    : runtime(runtime),
      config(std::move(config)),
      deps(std::move(deps)),
      mailbox(std::move(mailbox)),
      wake(this->mailbox.wake),
      last_activity(runtime::now()),
      pending_text(this->config.initial_text),
      idle_timeout(this->config.idle_timeout),
      next_tick(runtime::now()),
      speech_stop(std::make_shared<runtime::Notify>()),
      screen_frames(kScreenFrameQueue, wake),
      tool_results(kToolResultQueue, wake),
      tool_labels(kToolLabelQueue, wake),
      narration_updates(kNarrationQueue, wake),
      talk_over_results(kTalkOverQueue, wake) {}

namespace actor {

namespace {

struct CommandsClosed {};
struct Tick {};
struct ErrorDue {};

using Item = std::variant<AgentCommand, CommandsClosed, voice::LiveEvent, ScreenFrame, ToolLabel,
                          ToolBatchResult, NarrationUpdate, TalkOverResult, Tick, ErrorDue>;

constexpr std::size_t kSources = 9;

template <class T>
std::optional<Item> take(runtime::Receiver<T>& receiver) {
  if (auto value = receiver.try_recv()) {
    return Item(std::move(*value));
  }
  return std::nullopt;
}

bool tick_enabled(const Actor& agent) { return agent.session && agent.idle_timeout; }

std::optional<Item> take_from(Actor& agent, std::size_t source) {
  const auto now = runtime::now();
  switch (source) {
    case 0:
      if (auto command = agent.mailbox.commands.try_recv()) {
        return Item(std::move(*command));
      }
      if (agent.mailbox.commands.is_closed()) {
        return Item(CommandsClosed{});
      }
      return std::nullopt;
    case 1:
      return agent.session ? take(agent.session->events) : std::nullopt;
    case 2:
      return take(agent.screen_frames.receiver);
    case 3:
      return take(agent.tool_labels.receiver);
    case 4:
      return take(agent.tool_results.receiver);
    case 5:
      return take(agent.narration_updates.receiver);
    case 6:
      return take(agent.talk_over_results.receiver);
    case 7:
      if (tick_enabled(agent) && now >= agent.next_tick) {
        agent.next_tick = now + kTickPeriod;
        return Item(Tick{});
      }
      return std::nullopt;
    default:
      if (agent.error_deadline && now >= *agent.error_deadline) {
        return Item(ErrorDue{});
      }
      return std::nullopt;
  }
}

std::optional<Item> take_any(Actor& agent) {
  thread_local std::minstd_rand random(std::random_device{}());
  const std::size_t start = random() % kSources;
  for (std::size_t i = 0; i < kSources; ++i) {
    if (auto item = take_from(agent, (start + i) % kSources)) {
      return item;
    }
  }
  return std::nullopt;
}

std::optional<runtime::Clock::time_point> next_deadline(const Actor& agent) {
  std::optional<runtime::Clock::time_point> deadline = agent.error_deadline;
  if (tick_enabled(agent) && (!deadline || agent.next_tick < *deadline)) {
    deadline = agent.next_tick;
  }
  return deadline;
}

boost::asio::awaitable<void> idle_end(Actor& agent) {
  if (!agent.idle_timeout || !agent.session || agent.status.phase != AgentPhase::Listening ||
      agent.tool_batch || agent.deps.audio->is_playing() || agent.talking) {
    co_return;
  }
  const auto quiet = std::max(runtime::Clock::duration::zero(), runtime::now() - agent.last_activity);
  if (quiet > *agent.idle_timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*agent.idle_timeout).count();
    std::string reason = fmt::format("nobody talked for {} s", seconds);
    co_await lifecycle::finish_conversation(agent, std::move(reason));
  }
}

void error_due(Actor& agent) {
  agent.error_deadline.reset();
  if (agent.status.phase == AgentPhase::Error) {
    agent.status.phase = AgentPhase::Idle;
    agent.status.error_text.clear();
    publish_status(agent);
  }
}

boost::asio::awaitable<void> settle_background(Actor& agent) {
  while (!agent.background.empty()) {
    auto task = std::move(agent.background.front());
    agent.background.erase(agent.background.begin());
    (void)co_await task.join();
  }
}

AgentSnapshot snapshot_of(const Actor& agent) {
  return AgentSnapshot{
      .search_queries = agent.web_searches,
      .tool_names = agent.tools_used,
      .reply_audio_bytes = agent.reply_audio_bytes,
      .images_sent = agent.images_sent,
      .ignored_audio = agent.ignored_audio,
      .session_open = agent.session.has_value(),
      .session_ready = agent.session && agent.session->link->is_ready(),
      .hold_to_talk = agent.hold_to_talk,
      .narration_pending = !agent.narration.call_id.empty(),
  };
}

void announce(Actor& agent, std::string text) {
  if (!agent.session) {
    return;
  }
  agent.app_notes.push_back(std::move(text));
  if (!agent.timing.first_sound && !agent.tool_batch) {
    flush_app_notes(agent);
  }
}

boost::asio::awaitable<void> toggle(Actor& agent) {
  if (!agent.session) {
    co_await lifecycle::start_conversation(agent);
  } else {
    std::string reason = "you closed it";
    co_await lifecycle::finish_conversation(agent, std::move(reason));
  }
}

boost::asio::awaitable<void> gesture(Actor& agent, TalkGesture gesture) {
  switch (gesture) {
    case TalkGesture::Toggle:
      co_await toggle(agent);
      break;
    case TalkGesture::HoldStarted:
      co_await user_started_talking(agent);
      break;
    case TalkGesture::HoldReleased:
      co_await talk_key::hold_to_talk(agent, true);
      break;
    case TalkGesture::HoldCancelled:
      co_await talk_key::shortcut_release(agent);
      break;
    default:
      break;
  }
}

void set_idle_timeout(Actor& agent, std::optional<runtime::Clock::duration> timeout) {
  agent.idle_timeout = timeout;
  if (timeout) {
    agent.next_tick = runtime::now() + kTickPeriod;
  }
}

// False once the actor must end (Shutdown handled).
boost::asio::awaitable<bool> handle_command(Actor& agent, AgentCommand command) {
  namespace c = command;
  if (auto* text = std::get_if<c::UserText>(&command)) {
    co_await user_text(agent, std::move(text->text));
  } else if (auto* note = std::get_if<c::Announce>(&command)) {
    announce(agent, std::move(note->text));
  } else if (auto* chunk = std::get_if<c::MicChunk>(&command)) {
    const float level = mic_level(chunk->pcm);
    mic_intake(agent, std::move(chunk->pcm), level, false);
  } else if (auto* audio = std::get_if<c::MicAudio>(&command)) {
    mic_intake(agent, std::move(audio->pcm), audio->level, true);
  } else if (auto* peak = std::get_if<c::MicPeak>(&command)) {
    if (agent.deps.audio->is_playing() && !std::isnan(peak->level)) {
      agent.timing.loudest_raw = std::max(agent.timing.loudest_raw, peak->level);
    }
  } else if (auto* out = std::get_if<c::OutputLevel>(&command)) {
    agent.status.out_level = out->level;
    publish_status(agent);
  } else if (std::holds_alternative<c::PlaybackFinished>(command)) {
    co_await lifecycle::end_conversation(agent);
  } else if (std::holds_alternative<c::StartConversation>(command)) {
    co_await lifecycle::start_conversation(agent);
  } else if (std::holds_alternative<c::ToggleConversation>(command)) {
    co_await toggle(agent);
  } else if (auto* g = std::get_if<c::Gesture>(&command)) {
    co_await gesture(agent, g->gesture);
  } else if (auto* wake = std::get_if<c::WakeWordHeard>(&command)) {
    auto pcm = audio::f32_to_pcm16(wake->samples);
    co_await lifecycle::start_with_preroll(agent, std::move(pcm));
  } else if (auto* start = std::get_if<c::StartWithAudio>(&command)) {
    co_await lifecycle::start_with_preroll(agent, std::move(start->pcm));
  } else if (std::holds_alternative<c::HoldStart>(command)) {
    co_await user_started_talking(agent);
  } else if (auto* end = std::get_if<c::HoldEnd>(&command)) {
    co_await talk_key::hold_to_talk(agent, end->flag);
  } else if (std::holds_alternative<c::HoldCancel>(command)) {
    co_await talk_key::shortcut_release(agent);
  } else if (auto* finish = std::get_if<c::EndConversation>(&command)) {
    co_await lifecycle::finish_conversation(agent, std::move(finish->reason));
  } else if (std::holds_alternative<c::StopEverything>(command)) {
    log::write_line("agent: stop everything");
    events::notify_extensions_stop(agent, "stop everything");
    std::string reason = "stop everything";
    co_await lifecycle::finish_conversation(agent, std::move(reason));
  } else if (std::holds_alternative<c::Reconnect>(command)) {
    send_to_session(agent, voice::command::Reconnect{});
  } else if (auto* idle = std::get_if<c::SetIdleTimeout>(&command)) {
    set_idle_timeout(agent, idle->timeout);
  } else if (auto* snap = std::get_if<c::Snapshot>(&command)) {
    snap->reply.send(snapshot_of(agent));
  } else if (auto* settle = std::get_if<c::Settle>(&command)) {
    co_await settle_background(agent);
    settle->reply.send(std::monostate{});
  } else if (auto* shutdown = std::get_if<c::Shutdown>(&command)) {
    std::string reason = "shutdown";
    co_await lifecycle::finish_conversation(agent, std::move(reason));
    co_await settle_background(agent);
    agent.mailbox.commands.close();
    shutdown->reply.send(std::monostate{});
    co_return false;
  }
  co_return true;
}

// False once the actor must end.
boost::asio::awaitable<bool> handle_item(Actor& agent, Item item) {
  if (auto* command = std::get_if<AgentCommand>(&item)) {
    co_return co_await handle_command(agent, std::move(*command));
  }
  if (std::holds_alternative<CommandsClosed>(item)) {
    std::string reason = "shutdown";
    co_await lifecycle::finish_conversation(agent, std::move(reason));
    co_return false;
  }
  if (auto* event = std::get_if<voice::LiveEvent>(&item)) {
    co_await events::handle_live_event(agent, std::move(*event));
  } else if (auto* frame = std::get_if<ScreenFrame>(&item)) {
    results::screen_frame(agent, std::move(*frame));
  } else if (auto* label = std::get_if<ToolLabel>(&item)) {
    results::tool_label(agent, std::move(*label));
  } else if (auto* batch = std::get_if<ToolBatchResult>(&item)) {
    co_await results::tool_batch(agent, std::move(*batch));
  } else if (auto* update = std::get_if<NarrationUpdate>(&item)) {
    narration::receive(agent, std::move(*update));
  } else if (auto* heard = std::get_if<TalkOverResult>(&item)) {
    talk_over::handle_result(agent, std::move(*heard));
  } else if (std::holds_alternative<Tick>(item)) {
    co_await idle_end(agent);
  } else {
    error_due(agent);
  }
  co_return true;
}

void resume_wake_word(Actor& agent) {
  if (lifecycle::wake_word_wanted(agent)) {
    (void)agent.deps.audio->resume_wake_word();
  }
}

}  // namespace

boost::asio::awaitable<void> user_text(Actor& agent, std::string text) {
  agent.turn_words = text;
  events::note_user_speech(agent);
  agent.exchange.user_text += text;
  agent.timing.last_heard = runtime::now();
  agent.last_activity = runtime::now();
  agent.status.phase = AgentPhase::Thinking;
  publish_status(agent);
  events::start_screen_look(agent);
  auto query = text;
  const auto recalled = co_await recall(agent, std::move(query), 3);
  if (!recalled.empty()) {
    send_to_session(agent, voice::command::ContextText{recalled});
  }
  send_to_session(agent, voice::command::Text{std::move(text)});
}

boost::asio::awaitable<std::string> recall(Actor& agent, std::string text, std::size_t limit) {
  auto memory = agent.deps.memory;
  if (!memory) {
    co_return std::string();
  }
  auto notes = agent.recalled_notes;
  // Named first: g++ 12 destroys a temporary argument of a coroutine inside co_await twice.
  auto lookup = [memory, text = std::move(text), notes = std::move(notes), limit]() mutable {
    auto block = memory->recalled_memory_block(text, notes, limit, chat::LinkedNotes::Chance);
    return std::pair{std::move(block), std::move(notes)};
  };
  auto found = co_await agent.runtime.spawn_blocking(std::move(lookup));
  agent.recalled_notes = std::move(found.second);
  co_return std::move(found.first);
}

boost::asio::awaitable<void> run(std::unique_ptr<Actor> agent) {
  resume_wake_word(*agent);
  for (;;) {
    auto wake = agent->wake->notified();
    if (auto item = take_any(*agent)) {
      if (!co_await handle_item(*agent, std::move(*item))) {
        break;
      }
      continue;
    }
    if (auto deadline = next_deadline(*agent)) {
      auto due = runtime::sleep_until(*deadline);
      co_await runtime::select(std::move(wake), std::move(due));
    } else {
      co_await std::move(wake);
    }
  }
  co_await settle_background(*agent);
}

}  // namespace actor

namespace handle {

AgentHandle spawn(runtime::Runtime& runtime, AgentConfig config, AgentDeps deps) {
  auto [handle, mailbox] = open_agent_queues();
  auto agent = std::make_unique<Actor>(runtime, std::move(config), std::move(deps), std::move(mailbox));
  runtime::spawn(runtime, actor::run(std::move(agent)));
  return handle;
}

}  // namespace handle

}  // namespace zanvel::agent
