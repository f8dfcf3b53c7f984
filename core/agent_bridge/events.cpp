#include "core/agent_bridge/events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/agent_bridge/prompts.h"
#include "core/files/unicode_text.h"
#include "core/json/members.h"
#include "core/runtime/timer.h"
#include "core/settings/settings_store.h"
#include "core/subagents/condense_output.h"
#include "core/subagents/redact.h"
#include "core/util/unique_fd.h"
#include "core/util/utf8.h"

namespace zanvel::agent_bridge::events {
namespace {

namespace asio = boost::asio;

constexpr std::size_t kOutputChars = 2000;
constexpr std::size_t kPreviewChars = 72;
constexpr std::size_t kFirstPromptBytes = 32'768;
constexpr std::size_t kFirstPromptChars = 1200;

using json::string_member;

std::string non_empty_or(const Json& message, const char* name, const std::string& fallback) {
  auto value = string_member(message, name);
  return value && !value->empty() ? *value : fallback;
}

ConnectedSession* find_in_place(Bridge::State& state, std::uint64_t conn_id) {
  auto mapped = state.session_of_conn.find(conn_id);
  if (mapped == state.session_of_conn.end()) {
    return nullptr;
  }
  for (ConnectedSession& session : state.sessions) {
    if (session.session_id == mapped->second && session.conn_id == conn_id) {
      return &session;
    }
  }
  return nullptr;
}

std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>();
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

asio::awaitable<void> settle_timer(std::shared_ptr<Bridge> bridge, std::string session_id,
                                   std::chrono::nanoseconds delay, std::uint64_t conn_id) {
  co_await runtime::sleep_for(delay);
  std::vector<Json> held;
  {
    std::lock_guard lock(bridge->mutex);
    auto found = bridge->state.finish_holds.find(session_id);
    if (found == bridge->state.finish_holds.end()) {
      co_return;
    }
    held = std::move(found->second.events);
    bridge->state.finish_holds.erase(found);
  }
  for (const Json& message : held) {
    if (string_member(message, "type") == "turn_finished") {
      on_turn_finished(bridge, conn_id, message);
    } else {
      on_session_update(bridge, conn_id, message);
    }
  }
}

asio::awaitable<void> summarize_finished(std::shared_ptr<Bridge> bridge, FinishedTurn turn, std::string item_id) {
  std::optional<std::string> answer = co_await bridge->config().summariser->summarise(std::move(turn));
  if (!answer) {
    co_return;
  }
  std::optional<IslandPromptItem> updated;
  bool announced = false;
  {
    std::lock_guard lock(bridge->mutex);
    announced = bridge->state.presented.contains(item_id);
    auto found = bridge->state.prompts.find(item_id);
    if (found == bridge->state.prompts.end()) {
      co_return;
    }
    found->second.summary = *answer;
    found->second.preview = preview_line("Finished", *answer);
    updated = found->second;
  }
  bridge->publish_prompts();
  if (announced && bridge->config().away_notifier) {
    co_await bridge->config().away_notifier->present(std::move(*updated));
  }
}

std::string first_prompt_text(const Json& entry) {
  auto content = entry.find("content");
  if (content != entry.end() && content->is_string()) {
    return content->get<std::string>();
  }
  if (content != entry.end() && content->is_array()) {
    std::string joined;
    bool any = false;
    for (const Json& part : *content) {
      if (part.is_object() && string_member(part, "type") == "text") {
        if (auto text = string_member(part, "text")) {
          joined += (any ? "\n" : "") + *text;
          any = true;
        }
      }
    }
    return joined;
  }
  return string_member(entry, "text").value_or("");
}

}  // namespace

bool bridge_disabled(const Bridge& bridge) {
  const auto& settings = bridge.config().settings;
  return settings && settings->get_flag("agentBridgeEnabled") == false;
}

std::optional<ConnectedSession> session_of(Bridge& bridge, std::uint64_t conn_id) {
  std::lock_guard lock(bridge.mutex);
  if (ConnectedSession* session = find_in_place(bridge.state, conn_id)) {
    return *session;
  }
  return std::nullopt;
}

bool settle(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& message) {
  const std::optional<std::string> state = string_member(message, "state");
  const std::optional<std::string> type = string_member(message, "type");
  std::lock_guard lock(bridge->mutex);
  Bridge::State& bridge_state = bridge->state;
  auto mapped = bridge_state.session_of_conn.find(conn_id);
  if (mapped == bridge_state.session_of_conn.end()) {
    return false;
  }
  const std::string session_id = mapped->second;
  if (state == "working") {
    auto hold = bridge_state.finish_holds.find(session_id);
    if (hold != bridge_state.finish_holds.end()) {
      hold->second.timer.abort();
      bridge_state.finish_holds.erase(hold);
    }
    return false;
  }
  if (auto hold = bridge_state.finish_holds.find(session_id); hold != bridge_state.finish_holds.end()) {
    hold->second.events.push_back(message);
    return true;
  }
  const ConnectedSession* session = find_in_place(bridge_state, conn_id);
  const bool was_working = session != nullptr && session->state == "working";
  const bool hold_it = type == "turn_finished" || (state == "idle" && was_working);
  const auto delay = bridge->config().finish_delay;
  if (!hold_it || delay.count() == 0) {
    return false;
  }
  SettleHold hold;
  hold.events.push_back(message);
  hold.timer = runtime::spawn(bridge->config().runtime->executor(), settle_timer(bridge, session_id, delay, conn_id));
  bridge_state.finish_holds.emplace(session_id, std::move(hold));
  return true;
}

void on_turn_finished(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& message) {
  if (bridge_disabled(*bridge)) {
    return;
  }
  std::optional<ConnectedSession> session = session_of(*bridge, conn_id);
  if (!session) {
    return;
  }
  withdraw_session_items(bridge, session->session_id, true);
  std::string event_id = non_empty_or(message, "event_id", "");
  if (event_id.empty()) {
    event_id = new_request_id();
  }
  const std::string title = non_empty_or(message, "title", session->title);
  const std::string cwd = non_empty_or(message, "cwd", session->cwd);
  const std::string transcript = non_empty_or(message, "transcript_path", session->transcript_path);
  std::string session_prompt = subagents::redact::scrub(string_member(message, "session_prompt").value_or(""));
  if (session_prompt.empty()) {
    session_prompt = transcript_first_prompt(transcript);
  }
  std::string last_user = subagents::redact::scrub(string_member(message, "last_user_message").value_or(""));
  if (last_user.empty()) {
    last_user = session_prompt;
  }
  const std::string last_assistant = string_member(message, "last_assistant_message").value_or("");
  {
    std::lock_guard lock(bridge->mutex);
    bridge->state.recent_turns[session->session_id] = LastExchange{last_user, last_assistant};
  }
  const std::string summary = subagents::finish::condense_output(last_assistant, title);
  IslandPromptItem item;
  item.id = event_id;
  item.kind = PromptKind::AgentFinished;
  item.agent = session->agent;
  item.session_id = session->session_id;
  item.session_title = title;
  item.cwd = cwd;
  item.surface = session->surface;
  item.preview = preview_line("Finished", summary);
  item.summary = summary;
  item.created_at = std::chrono::system_clock::now();
  prompts::add_prompt(bridge, std::move(item), true, conn_id);
  if (!last_assistant.empty() && bridge->config().summariser) {
    FinishedTurn turn{session->agent, title, session_prompt, last_user, last_assistant};
    runtime::spawn(bridge->config().runtime->executor(), summarize_finished(bridge, std::move(turn), event_id));
  }
}

void on_session_update(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& message) {
  std::string session_id;
  bool working = false;
  {
    std::lock_guard lock(bridge->mutex);
    ConnectedSession* session = find_in_place(bridge->state, conn_id);
    if (session == nullptr) {
      return;
    }
    session_id = session->session_id;
    if (auto title = string_member(message, "title")) {
      session->title = *title;
    }
    if (auto cwd = string_member(message, "cwd")) {
      session->cwd = *cwd;
    }
    if (auto state = string_member(message, "state")) {
      session->state = *state;
      working = *state == "working";
    }
    if (auto path = string_member(message, "transcript_path"); path && !path->empty()) {
      session->transcript_path = *path;
    }
    const char* output_member = message.contains("latest_output") ? "latest_output" : "output";
    if (auto output = string_member(message, output_member)) {
      std::string scrubbed = subagents::redact::scrub(*output);
      if (!scrubbed.empty()) {
        session->latest_output = std::string(files::last_chars(scrubbed, kOutputChars));
      }
    }
    if (auto step = string_member(message, "step")) {
      std::string trimmed(files::trim_unicode(*step));
      if (!trimmed.empty()) {
        session->step = std::move(trimmed);
      }
    }
    if (message.contains("step_index")) {
      if (auto index = non_negative_integer(message["step_index"])) {
        session->step_index = *index;
      }
    }
    if (message.contains("total_steps")) {
      if (auto total = non_negative_integer(message["total_steps"])) {
        session->total_steps = *total;
      }
    }
    if (message.contains("progress") && message["progress"].is_number()) {
      session->progress = std::clamp(message["progress"].get<double>(), 0.0, 1.0);
    }
  }
  if (working) {
    withdraw_session_items(bridge, session_id, false);
  }
  bridge->publish_sessions();
}

void withdraw_session_items(const std::shared_ptr<Bridge>& bridge, const std::string& session_id, bool finished_only) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(bridge->mutex);
    for (const auto& [id, item] : bridge->state.prompts) {
      if (item.session_id == session_id && (!finished_only || item.kind == PromptKind::AgentFinished)) {
        ids.push_back(id);
      }
    }
  }
  for (const std::string& id : ids) {
    (void)prompts::take_prompt(bridge, id, true);
  }
  if (!ids.empty()) {
    bridge->publish_prompts();
  }
}

std::string preview_line(std::string_view fallback, std::string_view text) {
  std::string flat(text);
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  std::string_view trimmed = files::trim_unicode(flat);
  if (trimmed.empty()) {
    return std::string(fallback);
  }
  if (files::count_chars(trimmed) > kPreviewChars) {
    return std::string(files::first_chars(trimmed, kPreviewChars - 3)) + "\u2026";
  }
  return std::string(trimmed);
}

std::string transcript_first_prompt(const std::string& path) {
  if (path.empty()) {
    return {};
  }
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    return {};
  }
  std::string bytes(kFirstPromptBytes, '\0');
  ssize_t got = ::read(fd.get(), bytes.data(), bytes.size());
  if (got < 0) {
    return {};
  }
  bytes.resize(static_cast<std::size_t>(got));
  const std::string text = util::utf8_lossy(bytes);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (files::trim_unicode(line).empty()) {
      continue;
    }
    Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
      continue;
    }
    const Json& entry = parsed.contains("message") ? parsed["message"] : parsed;
    if (!entry.is_object() || string_member(entry, "role") != "user") {
      continue;
    }
    std::string scrubbed = subagents::redact::scrub(first_prompt_text(entry));
    if (!scrubbed.empty()) {
      return std::string(files::first_chars(scrubbed, kFirstPromptChars));
    }
  }
  return {};
}

}  // namespace zanvel::agent_bridge::events
