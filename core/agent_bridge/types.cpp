#include "core/agent_bridge/types.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zanvel::agent_bridge {
namespace {

std::string quoted(const std::string& text) { return Json(text).dump(); }

std::string fraction(const std::optional<double>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

template <class T>
std::string list(const std::vector<T>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i ? ", " : "") + describe(values[i]);
  }
  return text + "]";
}

std::string list(const std::vector<std::string>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i ? ", " : "") + quoted(values[i]);
  }
  return text + "]";
}

}  // namespace

const char* kind_word(PromptKind kind) {
  switch (kind) {
    case PromptKind::AgentQuestion:
      return "agentQuestion";
    case PromptKind::AgentFinished:
      return "agentFinished";
    case PromptKind::ZanvelQuestion:
      return "zanvelQuestion";
  }
  return "agentQuestion";
}

std::string describe(const PromptOption& option) {
  return fmt::format("PromptOption {{ label: {}, description: {} }}", quoted(option.label),
                     quoted(option.description));
}

std::string describe(const PromptQuestion& question) {
  return fmt::format("PromptQuestion {{ id: {}, header: {}, question: {}, options: {}, multi_select: {} }}",
                     quoted(question.id), quoted(question.header), quoted(question.question),
                     list(question.options), question.multi_select);
}

std::string describe(const ConnectedSession& s) {
  return fmt::format(
      "ConnectedSession {{ conn_id: {}, agent: {}, session_id: {}, title: {}, cwd: {}, surface: {}, pid: {}, "
      "tty: {}, pane_id: {}, transcript_path: {}, state: {}, latest_output: {}, step: {}, step_index: {}, "
      "total_steps: {}, progress: {}, capabilities: {}, thread_id: {} }}",
      s.conn_id, quoted(s.agent), quoted(s.session_id), quoted(s.title), quoted(s.cwd), quoted(s.surface), s.pid,
      quoted(s.tty), quoted(s.pane_id), quoted(s.transcript_path), quoted(s.state), quoted(s.latest_output),
      quoted(s.step), s.step_index, s.total_steps, fraction(s.progress), list(s.capabilities),
      quoted(s.thread_id));
}

std::string describe(const LiveProgress& p) {
  return fmt::format("LiveProgress {{ output: {}, step: {}, step_index: {}, total_steps: {}, progress: {} }}",
                     quoted(p.output), quoted(p.step), p.step_index, p.total_steps, fraction(p.progress));
}

std::string describe(const RunningAgentJob& j) {
  return fmt::format(
      "RunningAgentJob {{ id: {}, name: {}, agent: {}, step: {}, latest_output: {}, can_steer: {}, "
      "step_index: {}, total_steps: {}, progress: {}, started_at_epoch_ms: {} }}",
      quoted(j.id), quoted(j.name), quoted(j.agent), quoted(j.step), quoted(j.latest_output), j.can_steer,
      j.step_index, j.total_steps, fraction(j.progress), j.started_at_epoch_ms);
}

std::string describe(const IslandPromptItem& i) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::microseconds>(i.created_at.time_since_epoch()).count();
  return fmt::format(
      "IslandPromptItem {{ id: {}, kind: {}, agent: {}, session_id: {}, session_title: {}, cwd: {}, surface: {}, "
      "preview: {}, summary: {}, questions: {}, created_at: {}us }}",
      quoted(i.id), kind_word(i.kind), quoted(i.agent), quoted(i.session_id), quoted(i.session_title), quoted(i.cwd),
      quoted(i.surface), quoted(i.preview), quoted(i.summary), list(i.questions), since_epoch);
}

std::string describe(const HeadSnapshot& h) {
  return fmt::format("HeadSnapshot {{ id: {}, thinking: {}, prompts: {}, can_leave_unread: {} }}", quoted(h.id),
                     h.thinking, list(h.prompts), h.can_leave_unread);
}

Json question_json(const PromptQuestion& question) {
  Json options = Json::array();
  for (const PromptOption& option : question.options) {
    options.push_back({{"label", option.label}, {"description", option.description}});
  }
  return {{"id", question.id},
          {"header", question.header},
          {"question", question.question},
          {"options", std::move(options)},
          {"multiSelect", question.multi_select}};
}

Json default_stop_thread() { return {{"error", "Stopping sub-agent threads is not wired yet."}}; }

boost::asio::awaitable<Json> SubagentPort::stop_thread(std::string) { co_return default_stop_thread(); }

}  // namespace zanvel::agent_bridge
