#include <algorithm>
#include <ctime>

#include "core/agent/actor_ops.h"
#include "core/agent/tool_availability.h"
#include "core/files/unicode_text.h"
#include "core/log/log.h"
#include "core/tools/catalogue.h"
#include "core/tools/system_prompt.h"
#include "core/util/text.h"

namespace zanvel::agent {

namespace {

constexpr std::size_t kEventQueue = 64;
constexpr std::size_t kRecentSessions = 3;
constexpr std::size_t kPromptProcedures = 8;
constexpr std::size_t kScreenRecallNotes = 2;
constexpr int kVoiceDeclarationKind = 1;

std::string setting_or(const settings::SettingsStore* settings, std::string_view key, std::string fallback) {
  if (!settings) {
    return fallback;
  }
  return settings->get_string(key).value_or(std::move(fallback));
}

std::string local_now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  const auto length = std::strftime(text, sizeof text, "%A, %Y-%m-%d %H:%M", &local);
  return std::string(text, length);
}

std::vector<std::string> procedure_bodies(chat::MemoryStore& memory) {
  std::vector<std::string> bodies;
  for (auto& item : memory.list_items()) {
    if (item.kind == "procedure") {
      bodies.push_back(std::move(item.text));
      if (bodies.size() == kPromptProcedures) {
        break;
      }
    }
  }
  return bodies;
}

void reset_for_start(Actor& agent) {
  agent.error_deadline.reset();
  agent.status.caption.clear();
  agent.status.action_text.clear();
  agent.status.error_text.clear();
  agent.status.phase = agent.talking ? AgentPhase::Listening : AgentPhase::Connecting;
  agent.end_requested = false;
  agent.hold_to_talk = false;
  agent.release_pending = false;
  agent.timing.reply_muted = false;
  agent.held_audio.clear();
  agent.pending_drawing.reset();
  agent.deps.audio->pause_wake_word();
  agent.preroll.clear();
  agent.ignored_audio = 0;
  agent.web_searches.clear();
  agent.tools_used.clear();
  agent.last_activity = runtime::now();
  agent.recalled_notes.clear();
  agent.next_tick = runtime::now() + kTickPeriod;
}

boost::asio::awaitable<std::string> screen_recall(Actor& agent) {
  if (agent.config.text_only) {
    co_return std::string();
  }
  auto context = agent.deps.screen->screen_context();
  if (!context || util::trim_whitespace(*context).empty()) {
    co_return std::string();
  }
  auto block = co_await actor::recall(agent, std::move(*context), kScreenRecallNotes);
  co_return block.empty() ? std::string() : "\n\n" + block;
}

tools::declarations::HostPlatform platform_of(const AgentConfig& config) {
  return static_cast<tools::declarations::HostPlatform>(std::min<std::uint8_t>(config.platform_kind, 2));
}

boost::asio::awaitable<std::string> system_prompt(Actor& agent) {
  tools::declarations::SystemPromptInput input;
  input.language = setting_or(agent.deps.settings.get(), "appLanguage", "en");
  input.now = local_now_text();
  input.displays = "1 display";
  input.platform = platform_of(agent.config);
  input.text_chat = false;
  if (auto memory = agent.deps.memory) {
    auto read_all = [memory] {
      return std::tuple{memory->read_core(), memory->recent_sessions(kRecentSessions), procedure_bodies(*memory)};
    };
    auto read = co_await agent.runtime.spawn_blocking(std::move(read_all));
    input.core_memory = std::move(std::get<0>(read));
    input.recent_conversations = std::move(std::get<1>(read));
    input.procedures = std::move(std::get<2>(read));
  }
  if (agent.deps.extensions) {
    if (auto entries = agent.deps.extensions->prompt_entries(); !entries.empty()) {
      input.extra_sections.push_back(std::move(entries));
    }
  }
  co_return tools::declarations::build_system_prompt(input);
}

std::string tour_text(const AgentConfig& config) {
  if (!config.tour_prompt || config.tour_prompt->empty()) {
    return {};
  }
  return "\n\nThis is Zanvel's interactive onboarding tour. " + *config.tour_prompt +
         " Reply in one or two short sentences.";
}

bool is_planned(const nlohmann::json& declaration) {
  if (!declaration.is_object() || !declaration.contains("name") || !declaration["name"].is_string()) {
    return false;
  }
  auto row = tool_dispatch::tool_availability(declaration["name"].get<std::string>());
  return row && row->availability == tool_dispatch::Availability::Planned;
}

// The desktop tools come with the X display's port bundle; without it nothing could carry them out.
tools::declarations::DesktopReach desktop_reach(const AgentDeps& deps) {
  const bool display = deps.desktop || deps.screen_tools;
  return display ? tools::declarations::DesktopReach::Display : tools::declarations::DesktopReach::NoDisplay;
}

std::vector<nlohmann::json> tool_declarations(Actor& agent) {
  std::vector<nlohmann::json> extension_declarations;
  std::vector<std::string> non_blocking;
  if (auto& host = agent.deps.extensions) {
    extension_declarations = host->declarations(kVoiceDeclarationKind);
    non_blocking = host->non_blocking_tools();
    auto narrated = host->narrated_tools();
    non_blocking.insert(non_blocking.end(), narrated.begin(), narrated.end());
  }
  auto declarations = tools::declarations::build_tool_declarations({
      .extension_declarations = extension_declarations,
      .non_blocking_names = non_blocking,
      .platform = platform_of(agent.config),
      .voice = true,
      .agent_sessions = agent.config.vek_installed,
      .coding_agents = agent.config.companion_app_installed,
      .desktop = desktop_reach(agent.deps),
  });
  std::erase_if(declarations, is_planned);
  return declarations;
}

boost::asio::awaitable<void> pump_events(std::shared_ptr<LiveSession> link, WakingSender<voice::LiveEvent> events) {
  while (auto event = co_await link->next_event()) {
    if (!co_await events.send(std::move(*event))) {
      co_return;
    }
  }
}

void open_session(Actor& agent, voice::LiveSessionConfig config) {
  auto link = agent.deps.live->open(std::move(config));
  auto [sender, receiver] = runtime::channel<voice::LiveEvent>(kEventQueue);
  auto pump = runtime::spawn(agent.runtime, pump_events(link, WakingSender(std::move(sender), agent.wake)));
  agent.session.emplace(OpenSession{std::move(link), std::move(receiver), runtime::AbortOnDrop<void>(std::move(pump))});
}

}  // namespace

namespace lifecycle {

std::string voice_language(const settings::SettingsStore& settings) {
  auto language = settings.get_string("voiceLanguage").value_or("auto");
  if (files::ascii_lower(language) == "auto") {
    return settings.get_string("appLanguage").value_or("en");
  }
  return language;
}

bool wake_word_wanted(const Actor& agent) {
  if (agent.config.text_only) {
    return false;
  }
  return !agent.deps.settings || agent.deps.settings->get_flag("wakeWord").value_or(true);
}

void report_failure(Actor& agent, const std::string& message) {
  log::write_line("agent: failed: " + message);
  actor::set_error(agent, message);
}

boost::asio::awaitable<void> start_conversation(Actor& agent) {
  if (agent.session) {
    co_return;
  }
  if (auto refused = agent.deps.live->voice_readiness_message()) {
    report_failure(agent, *refused);
    co_return;
  }
  reset_for_start(agent);
  const auto recalled = co_await screen_recall(agent);
  const auto prompt = co_await system_prompt(agent);
  voice::LiveSessionConfig config{
      .instructions = prompt + recalled + tour_text(agent.config),
      .tools = tool_declarations(agent),
      .voice = setting_or(agent.deps.settings.get(), "voice", "Aoede"),
      .language = agent.deps.settings ? voice_language(*agent.deps.settings) : "en",
      .holds_turns = agent.hold_to_talk || (agent.talking && !agent.session_at_press),
  };
  open_session(agent, std::move(config));
  if (!agent.config.text_only && !agent.mic_open) {
    agent.mic_open = true;
    if (auto failed = co_await agent.deps.audio->start()) {
      agent.mic_open = false;
      report_failure(agent, *failed);
      co_return;
    }
    agent.mic_started = runtime::now();
  }
  actor::publish_status(agent);
}

boost::asio::awaitable<void> start_with_preroll(Actor& agent, std::vector<std::uint8_t> audio) {
  if (agent.session) {
    co_return;
  }
  if (audio.empty()) {
    audio = std::exchange(agent.preroll, {});
  }
  actor::keep_newest(audio, kPrerollBytes);
  co_await start_conversation(agent);
  if (agent.session) {
    agent.held_audio = std::move(audio);
  }
}

}  // namespace lifecycle

namespace actor {

boost::asio::awaitable<void> user_started_talking(Actor& agent) {
  if (agent.talking) {
    co_return;
  }
  events::notify_extensions_stop(agent, "you started talking");
  agent.talking = true;
  agent.release_pending = false;
  agent.press_instant = runtime::now();
  agent.last_activity = runtime::now();
  agent.session_at_press = agent.session.has_value();
  agent.ignored_audio = 0;
  auto piece = std::exchange(agent.preroll, {});
  keep_newest(piece, lifecycle::kPressTailBytes);
  if (agent.session) {
    events::clear_narration(agent);
    if (agent.hold_to_talk) {
      if (agent.timing.first_sound) {
        agent.deps.audio->stop_playback();
        agent.speech_stop->notify_waiters();
        agent.timing.reply_muted = true;
        agent.status.phase = AgentPhase::Listening;
      }
      if (!piece.empty()) {
        talk_over::route_mic_chunk(agent, std::move(piece), 0);
      }
    }
    agent.session->link->set_holds_turns(agent.hold_to_talk || (agent.talking && !agent.session_at_press));
  } else {
    co_await lifecycle::start_conversation(agent);
    if (agent.session) {
      agent.held_audio = std::move(piece);
    }
  }
  actor::publish_mic_closed(agent);
}

}  // namespace actor

namespace talk_key {

boost::asio::awaitable<void> hold_to_talk(Actor& agent, bool held) {
  auto pressed = std::exchange(agent.press_instant, std::nullopt);
  if (!pressed || !agent.talking) {
    co_return;
  }
  agent.talking = false;
  if (agent.session_at_press) {
    const bool long_press = held || runtime::now() - *pressed >= kTalkHoldThreshold;
    if (!long_press) {
      std::string reason = "you closed it";
      co_await lifecycle::finish_conversation(agent, std::move(reason));
    } else if (agent.hold_to_talk) {
      events::finish_held_turn(agent);
    }
  } else if (agent.session) {
    agent.hold_to_talk = true;
    agent.session->link->set_holds_turns(true);
    log::write_line("agent: hold-to-talk conversation (started by holding the key)");
    events::finish_held_turn(agent);
  }
  actor::publish_mic_closed(agent);
}

}  // namespace talk_key

}  // namespace zanvel::agent
