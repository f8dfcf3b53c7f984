// The operations behind the hand-off tools: the job list, a job's latest messages, follow-ups,
// answers to open questions, steering, dismissing and the project list. Every answer is a JSON
// object; failures are {"error": sentence}. Safe from any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/subagents/desk.h"
#include "core/subagents/registry.h"

namespace zanvel::subagents {

struct GivenAnswer {
  std::vector<std::string> selected;
  std::string text;
};
using AnswerMap = std::map<std::string, GivenAnswer>;

struct JobReply {
  std::string id;
  std::string text;
  AnswerMap answers;
};

namespace serve {

// {"op": "tasks" | "read" | "reply" | "answer", ...}.
boost::asio::awaitable<Json> run(std::shared_ptr<Subagents> registry, Json request);
AnswerMap collect_answers(const std::vector<PromptQuestion>& questions, const Json& request);

}  // namespace serve

namespace reply {

// The thread command a reply or answer sends for `job`, or none when it sends nothing.
std::optional<std::vector<std::string>> reply_args(const Job& job, const JobReply& reply);
// True when a command was started.
bool apply_reply(Subagents& registry, const JobReply& reply);
// True when the follow-up was started towards the job's thread.
bool steer(Subagents& registry, const std::string& id, std::string_view text);
// A companion-app result is marked read; any other job is removed.
void dismiss(Subagents& registry, const std::string& id);
// Brings the read marks of finished companion-app results in step with their threads' unread
// flags; a read result whose thread was archived goes.
boost::asio::awaitable<void> sync_reads(std::shared_ptr<Subagents> registry);

}  // namespace reply

namespace threads {

boost::asio::awaitable<std::expected<std::vector<desk::DeskProject>, std::string>> list_projects(Subagents& registry);
// The list_projects tool's answer.
boost::asio::awaitable<Json> list_projects_tool(Subagents& registry);

}  // namespace threads

}  // namespace zanvel::subagents
