#include "core/agent_bridge/tools.h"

#include "core/agent_bridge/actions.h"
#include "core/agent_bridge/prompts.h"
#include "core/agent_bridge/questions.h"
#include "core/agent_bridge/tool_args.h"

namespace zanvel::agent_bridge::tools {

Json list_sessions(Bridge& bridge) {
  Json sessions = Json::array();
  for (const ConnectedSession& session : bridge.published_sessions()) {
    sessions.push_back({{"agent", session.agent},
                        {"session_id", session.session_id},
                        {"title", session.title},
                        {"cwd", session.cwd},
                        {"surface", session.surface},
                        {"state", session.state},
                        {"pane_id", session.pane_id}});
  }
  if (const auto& port = bridge.config().subagents) {
    for (const SubagentJobView& job : port->jobs()) {
      sessions.push_back({{"agent", job.agent},
                          {"session_id", job.thread_id},
                          {"title", job.title},
                          {"cwd", job.folder},
                          {"surface", "zanvel-subagent"},
                          {"state", job.stage}});
    }
  }
  return Json{{"sessions", std::move(sessions)}};
}

Json send_prompt(Bridge& bridge, const Json& args) {
  const std::string session_id = trimmed_arg(args, "session_id");
  const std::string text = trimmed_arg(args, "text");
  const std::string mode = text_arg(args, "mode") == "steer" ? "steer" : "follow_up";
  if (text.empty()) {
    return error("Prompt text is empty.");
  }
  auto session = find_session(bridge, session_id);
  if (!session) {
    return no_session(session_id);
  }
  protocol::send_prompt_message(bridge, session->conn_id, text, mode);
  return Json{{"sent", true}, {"session_id", session_id}};
}

Json answer_question(const std::shared_ptr<Bridge>& bridge, const Json& args) {
  const std::string request_id = trimmed_arg(args, "request_id");
  std::optional<std::uint64_t> conn_id;
  if (!request_id.empty()) {
    std::lock_guard lock(bridge->mutex);
    auto found = bridge->state.question_conns.find(request_id);
    if (found != bridge->state.question_conns.end()) {
      conn_id = found->second;
    }
  }
  if (!conn_id) {
    return error("No open question with request_id " + request_id + ".");
  }
  std::string question_id = text_arg(args, "question_id");
  if (question_id.empty()) {
    question_id = "q1";
  }
  records::PromptAnswerPayload answer;
  if (args.is_object() && args.contains("selected") && args["selected"].is_array()) {
    for (const Json& label : args["selected"]) {
      if (label.is_string()) {
        answer.selected.push_back(label.get<std::string>());
      }
    }
  }
  answer.text = trimmed_arg(args, "text");
  records::PromptAnswers answers;
  if (!answer.text.empty() || !answer.selected.empty()) {
    answers.emplace(question_id, answer);
  }
  (void)prompts::take_prompt(bridge, request_id, true);
  bridge->publish_prompts();
  prompts::answer_question_message(*bridge, *conn_id, request_id, answers, answer.text);
  return Json{{"answered", true}, {"request_id", request_id}};
}

boost::asio::awaitable<std::optional<Json>> run(std::shared_ptr<Bridge> bridge, std::string tool, Json args) {
  if (tool == "agent_list_sessions") {
    co_return list_sessions(*bridge);
  }
  if (tool == "agent_read_context") {
    co_return co_await tools_context::read_context(bridge, std::move(args));
  }
  if (tool == "agent_send_prompt") {
    co_return send_prompt(*bridge, args);
  }
  if (tool == "agent_stop") {
    co_return co_await tools_context::stop(bridge, std::move(args));
  }
  if (tool == "agent_answer_question") {
    co_return answer_question(bridge, args);
  }
  if (tool == "ask_question") {
    Json questions = args.is_object() && args.contains("questions") ? args["questions"] : Json::array();
    co_return co_await actions::ask_questions(bridge, parse_questions(questions), std::nullopt);
  }
  co_return std::nullopt;
}

boost::asio::awaitable<std::optional<Json>> BridgeTools::run(std::string tool, Json args) {
  return tools::run(bridge_, std::move(tool), std::move(args));
}

}  // namespace zanvel::agent_bridge::tools
