#include "core/agent_bridge/protocol.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/agent_bridge/events.h"
#include "core/agent_bridge/prompts.h"
#include "core/agent_bridge/questions.h"
#include "core/files/unicode_text.h"
#include "core/log/log.h"

namespace zanvel::agent_bridge::protocol {
namespace {

std::string text_member(const Json& message, const char* name) {
  auto found = message.find(name);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<std::string> capabilities(const Json& hello) {
  auto found = hello.find("capabilities");
  if (found == hello.end() || !found->is_array()) {
    return {"prompt", "question"};
  }
  std::vector<std::string> result;
  for (const Json& element : *found) {
    if (element.is_string()) {
      result.push_back(element.get<std::string>());
    }
  }
  return result;
}

std::int64_t pid_of(const Json& hello) {
  auto found = hello.find("pid");
  if (found == hello.end()) {
    return 0;
  }
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(value)
               : 0;
  }
  if (found->is_number_integer()) {
    return found->get<std::int64_t>();
  }
  return 0;  // fractional, out of range or not a number
}

void refuse(Bridge& bridge, std::uint64_t conn_id, const char* reason) {
  bridge.send_line(conn_id, Json{{"type", "hello_ack"}, {"version", 1}, {"accepted", false}, {"reason", reason}});
}

void on_hello(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& hello) {
  const std::string surface = files::ascii_lower(text_member(hello, "surface"));
  const bool interactive = hello.contains("interactive") && hello["interactive"] == true;
  const bool known_surface = surface == "desktop" || surface == "custom" || surface == "tui" || surface == "ide";
  if (!known_surface || !interactive || events::bridge_disabled(*bridge)) {
    refuse(*bridge, conn_id, "non_interactive");
    return;
  }
  std::string agent(files::trim_unicode(text_member(hello, "agent")));
  const std::string session_id(files::trim_unicode(text_member(hello, "session_id")));
  if (agent.empty() || session_id.empty()) {
    refuse(*bridge, conn_id, "missing_identity");
    return;
  }
  const std::string thread_id = text_member(hello, "thread_id");
  if (const auto& port = bridge->config().subagents; port && !thread_id.empty()) {
    if (port->has_thread(thread_id)) {
      refuse(*bridge, conn_id, "zanvel_handoff");
      return;
    }
    agent = port->agent_label(agent);
  }
  ConnectedSession session;
  session.conn_id = conn_id;
  session.agent = agent;
  session.session_id = session_id;
  session.title = text_member(hello, "title");
  session.cwd = text_member(hello, "cwd");
  session.surface = surface;
  session.pid = pid_of(hello);
  session.tty = text_member(hello, "tty");
  session.pane_id = text_member(hello, "pane_id");
  session.transcript_path = text_member(hello, "transcript_path");
  session.state = "idle";
  session.capabilities = capabilities(hello);
  session.thread_id = thread_id;
  {
    std::lock_guard lock(bridge->mutex);
    Bridge::State& state = bridge->state;
    std::erase_if(state.session_of_conn, [&](const auto& entry) {
      return entry.first != conn_id && entry.second == session_id;
    });
    state.session_of_conn[conn_id] = session_id;
    std::erase_if(state.sessions, [&](const ConnectedSession& existing) {
      return existing.session_id == session_id || existing.conn_id == conn_id;
    });
    state.sessions.push_back(std::move(session));
  }
  bridge->publish_sessions();
  bridge->send_line(conn_id, Json{{"type", "hello_ack"}, {"version", 1}, {"accepted", true}});
  log::write_line("agent bridge: connected " + agent + " (" + surface + ") session=" + session_id);
}

void on_prompt_ack(const Json& message) {
  if (message.contains("ok") && message["ok"] == false) {
    std::string error = text_member(message, "error");
    auto found = message.find("error");
    if (found == message.end() || !found->is_string()) {
      error = "unknown";
    }
    log::write_line("agent bridge: prompt failed: " + error);
  }
}

void on_question_opened(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& message) {
  if (events::bridge_disabled(*bridge)) {
    return;
  }
  std::optional<ConnectedSession> session = events::session_of(*bridge, conn_id);
  if (!session) {
    return;
  }
  const std::string request_id = text_member(message, "request_id");
  if (request_id.empty()) {
    return;
  }
  events::withdraw_session_items(bridge, session->session_id, true);
  std::vector<PromptQuestion> questions =
      parse_questions(message.contains("questions") ? message["questions"] : Json::array());
  if (questions.empty()) {
    return;
  }
  const std::string title = text_member(message, "title");
  const std::string cwd = text_member(message, "cwd");
  IslandPromptItem item;
  item.id = request_id;
  item.kind = PromptKind::AgentQuestion;
  item.agent = session->agent;
  item.session_id = session->session_id;
  item.session_title = title.empty() ? session->title : title;
  item.cwd = cwd.empty() ? session->cwd : cwd;
  item.surface = session->surface;
  item.preview = events::preview_line("Question", questions.front().question);
  item.summary = std::string(files::trim_unicode(text_member(message, "context_excerpt")));
  item.questions = std::move(questions);
  item.created_at = std::chrono::system_clock::now();
  prompts::add_prompt(bridge, std::move(item), true, conn_id);
}

// Only the items the resolving connection raised: never the assistant's own, never another
// session's.
void on_question_resolved(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id, const Json& message) {
  const std::string request_id = text_member(message, "request_id");
  if (request_id.empty()) {
    return;
  }
  {
    std::lock_guard lock(bridge->mutex);
    auto owner = bridge->state.question_conns.find(request_id);
    if (owner == bridge->state.question_conns.end() || owner->second != conn_id) {
      return;
    }
  }
  (void)prompts::take_prompt(bridge, request_id, true);
  bridge->publish_prompts();
}

void on_closed(const std::shared_ptr<Bridge>& bridge, std::uint64_t conn_id) {
  std::string session_id;
  std::vector<std::string> owned;
  {
    std::lock_guard lock(bridge->mutex);
    Bridge::State& state = bridge->state;
    state.hello_conns.erase(conn_id);
    auto mapped = state.session_of_conn.find(conn_id);
    if (mapped == state.session_of_conn.end()) {
      return;
    }
    session_id = mapped->second;
    state.session_of_conn.erase(mapped);
    if (auto hold = state.finish_holds.find(session_id); hold != state.finish_holds.end()) {
      hold->second.timer.abort();
      state.finish_holds.erase(hold);
    }
    std::erase_if(state.sessions, [&](const ConnectedSession& session) { return session.conn_id == conn_id; });
    for (const auto& [id, owner] : state.question_conns) {
      if (owner == conn_id) {
        owned.push_back(id);
      }
    }
  }
  for (const std::string& id : owned) {
    (void)prompts::take_prompt(bridge, id, true);
  }
  bridge->publish_sessions();
  if (!owned.empty()) {
    bridge->publish_prompts();
  }
  log::write_line("agent bridge: disconnected session=" + session_id);
}

// The connection a message speaks for: a hello-less one by the session it names.
std::uint64_t attribute(Bridge& bridge, std::uint64_t conn_id, const Json& message, const std::string& type) {
  std::lock_guard lock(bridge.mutex);
  if (type == "hello") {
    bridge.state.hello_conns.insert(conn_id);
  }
  if (bridge.state.hello_conns.contains(conn_id)) {
    return conn_id;
  }
  auto named = message.find("session_id");
  if (named == message.end() || !named->is_string()) {
    return conn_id;
  }
  for (const ConnectedSession& session : bridge.state.sessions) {
    if (session.session_id == named->get_ref<const std::string&>()) {
      return session.conn_id;
    }
  }
  return conn_id;
}

}  // namespace

void handle(const std::shared_ptr<Bridge>& bridge, BridgeInbound item) {
  if (!item.line) {
    on_closed(bridge, item.conn_id);
    return;
  }
  const Json& message = *item.line;
  if (!message.is_object() || message.empty() || !message.contains("type") || !message["type"].is_string()) {
    return;
  }
  const std::string type = message["type"].get<std::string>();
  const std::uint64_t conn_id = attribute(*bridge, item.conn_id, message, type);
  if (type == "hello") {
    on_hello(bridge, conn_id, message);
  } else if (type == "prompt_ack") {
    on_prompt_ack(message);
  } else if (type == "turn_finished" || type == "session_update") {
    if (events::settle(bridge, conn_id, message)) {
      return;
    }
    if (type == "turn_finished") {
      events::on_turn_finished(bridge, conn_id, message);
    } else {
      events::on_session_update(bridge, conn_id, message);
    }
  } else if (type == "question_opened") {
    on_question_opened(bridge, conn_id, message);
  } else if (type == "question_resolved") {
    on_question_resolved(bridge, conn_id, message);
  }
}

boost::asio::awaitable<void> run(std::shared_ptr<Bridge> bridge, runtime::Receiver<BridgeInbound> inbound) {
  while (auto item = co_await inbound.recv()) {
    handle(bridge, std::move(*item));
  }
}

}  // namespace zanvel::agent_bridge::protocol
