#include "core/agent_bridge/tool_args.h"
#include "core/agent_bridge/tools.h"
#include "core/subagents/transcript_tail.h"

namespace zanvel::agent_bridge::tools_context {
namespace {

using tools::error;

constexpr std::size_t kDefaultMessages = 6;

std::size_t message_count(const Json& args) {
  if (!args.is_object() || !args.contains("max_messages")) {
    return kDefaultMessages;
  }
  const Json& value = args["max_messages"];
  std::uint64_t n = 0;
  if (value.is_number_unsigned()) {
    n = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    if (value.get<std::int64_t>() < 0) {
      return kDefaultMessages;
    }
    n = static_cast<std::uint64_t>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d < 0 || d != static_cast<double>(static_cast<std::uint64_t>(d))) {
      return kDefaultMessages;
    }
    n = static_cast<std::uint64_t>(d);
  } else {
    return kDefaultMessages;
  }
  return n < 3 ? 2 : (n > 20 ? 20 : static_cast<std::size_t>(n));
}

Json context_answer(const std::string& session_id, const std::string& agent, const std::string& title,
                    const std::string& cwd, Json messages) {
  return Json{{"session_id", session_id}, {"agent", agent}, {"title", title}, {"cwd", cwd}, {"messages", messages}};
}

std::optional<SubagentJobView> job_with_thread(const Bridge& bridge, const std::string& thread_id) {
  if (!bridge.config().subagents) {
    return std::nullopt;
  }
  for (SubagentJobView& job : bridge.config().subagents->jobs()) {
    if (job.thread_id == thread_id) {
      return job;
    }
  }
  return std::nullopt;
}

boost::asio::awaitable<std::vector<Json>> transcript_tail(Bridge& bridge, std::string path, std::size_t count) {
  auto read = [path = std::move(path), count] { return subagents::read_transcript_tail(path, count); };
  try {
    co_return co_await bridge.config().runtime->spawn_blocking(std::move(read));
  } catch (const std::exception&) {
    co_return std::vector<Json>{};
  }
}

}  // namespace

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into this frame; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<Json> read_context(std::shared_ptr<Bridge> bridge, Json args) {
  const std::string session_id = tools::trimmed_arg(args, "session_id");
  const std::size_t count = message_count(args);
  if (auto job = job_with_thread(*bridge, session_id)) {
    auto messages = co_await bridge->config().subagents->read_messages(session_id, count);
    if (!messages) {
      co_return error("Couldn't read this sub-agent's thread from Zanvel Agents Chat.");
    }
    if (messages->empty()) {
      co_return error("This sub-agent's thread has no messages yet.");
    }
    co_return context_answer(session_id, job->agent, job->title, job->folder, Json(*messages));
  }
  std::optional<ConnectedSession> session;
  std::optional<LastExchange> exchange;
  {
    std::lock_guard lock(bridge->mutex);
    for (const ConnectedSession& candidate : bridge->state.sessions) {
      if (candidate.session_id == session_id) {
        session = candidate;
        break;
      }
    }
    auto found = bridge->state.recent_turns.find(session_id);
    if (found != bridge->state.recent_turns.end()) {
      exchange = found->second;
    }
  }
  if (!session) {
    co_return tools::no_session(session_id);
  }
  std::vector<Json> messages = co_await transcript_tail(*bridge, session->transcript_path, count);
  if (!messages.empty()) {
    co_return context_answer(session_id, session->agent, session->title, session->cwd, Json(messages));
  }
  if (exchange) {
    Json pair = Json::array({{{"role", "user"}, {"text", exchange->user}},
                             {{"role", "assistant"}, {"text", exchange->assistant}}});
    co_return context_answer(session_id, session->agent, session->title, session->cwd, std::move(pair));
  }
  if (!session->transcript_path.empty()) {
    co_return error("No readable conversation was found in this session's transcript.");
  }
  co_return error("This session did not share its transcript, so its conversation can't be read.");
}
#pragma GCC diagnostic pop

boost::asio::awaitable<Json> stop(std::shared_ptr<Bridge> bridge, Json args) {
  const std::string session_id = tools::trimmed_arg(args, "session_id");
  std::optional<ConnectedSession> session = tools::find_session(*bridge, session_id);
  const auto& port = bridge->config().subagents;
  std::string thread;
  if (port && port->has_thread(session_id)) {
    thread = session_id;
  } else if (session) {
    thread = session->thread_id;
  }
  if (thread.empty()) {
    if (!session) {
      co_return tools::no_session(session_id);
    }
    co_return error(
        "This session runs outside Zanvel Agents Chat, so Zanvel can't stop it. Tell the user to stop it where it "
        "runs.");
  }
  if (!port) {
    co_return error("Couldn't stop it: Zanvel Agents Chat hook is not configured.");
  }
  co_return co_await port->stop_thread(thread);
}

}  // namespace zanvel::agent_bridge::tools_context
