#include <fmt/format.h>

#include "core/subagents/handoff.h"
#include "core/subagents/selftest_support.h"
#include "core/subagents/serve.h"
#include "core/subagents/watch.h"

namespace zanvel::subagents::selftest {
namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

handoff::HandOffArgs request(const Suite& suite, std::string agent, bool casual) {
  handoff::HandOffArgs args;
  args.goal = std::string(kTask);
  args.folder = suite.project;
  args.agent = std::move(agent);
  args.casual = casual;
  return args;
}

std::string error_text(const Json& answer) {
  return answer.is_object() && answer.contains("error") && answer["error"].is_string() ? answer["error"].get<std::string>()
                                                                                       : "";
}

agent_bridge::IslandPromptItem outside_item() {
  agent_bridge::IslandPromptItem item;
  item.id = "req-9";
  item.kind = agent_bridge::PromptKind::AgentQuestion;
  item.agent = "vek";
  item.session_id = "terminal-1";
  item.session_title = "Terminal";
  item.cwd = "/tmp";
  item.surface = "tui";
  item.preview = "Which branch?";
  item.created_at = std::chrono::system_clock::now();
  return item;
}

}  // namespace

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<bool> first_group(Suite& suite) {
  Json a = co_await handoff::hand_off(request(suite, "kiro", true), suite.registry);
  co_await watch::wait_all(*suite.registry);
  auto jobs = jobs::snapshot(*suite.registry);
  std::string calls = selftest_mock::calls_text(*suite.mock);
  if (jobs.empty()) co_return fail("casual hand-off created no job");
  // The companion app gets free text behind "--", values joined to their options.
  bool casual_ok = a.is_object() && a.value("started", false) == true &&
                   contains(calls, "--provider=casual --model=default") && contains(calls, kTask) && jobs.size() == 1 &&
                   jobs[0].agent == "casual" && !jobs[0].thread_id.empty();
  if (!casual_ok) co_return fail("casual hand-off failed: " + a.dump() + " | " + calls);

  jobs::remove(*suite.registry, jobs[0].id);
  selftest_mock::clear_calls(*suite.mock);
  selftest_mock::clear_added(*suite.mock);
  {
    std::lock_guard guard(*suite.summary_log_mutex);
    suite.summary_log->clear();
  }

  registry::set_session_prompts(*suite.registry, {outside_item()});
  auto mirrored = registry::head(*suite.registry, "session:terminal-1");
  bool shown = mirrored && mirrored->prompts.size() == 1 && mirrored->prompts[0].id == "req-9";
  registry::set_session_prompts(*suite.registry, {});
  bool gone = !registry::head(*suite.registry, "session:terminal-1");
  if (!shown || !gone) co_return fail("outside session head mirror failed");

  Json b = co_await handoff::hand_off(request(suite, "kiro", false), suite.registry);
  auto missing = request(suite, "", false);
  missing.folder = (suite.root / "no-such-folder").string();
  Json c = co_await handoff::hand_off(missing, suite.registry);
  calls = selftest_mock::calls_text(*suite.mock);
  bool refused = contains(error_text(b), "casual, pi, vek") && !contains(calls, "start") && c.contains("error");
  if (!refused) co_return fail("unknown/missing validation failed: " + b.dump() + " | " + c.dump());
  co_return true;
}

boost::asio::awaitable<std::optional<std::string>> start_group(Suite& suite) {
  {
    std::lock_guard guard(suite.mock->mutex);
    suite.mock->down = true;
  }
  selftest_mock::clear_calls(*suite.mock);
  Json d = co_await handoff::hand_off(request(suite, "", false), suite.registry);
  auto jobs = jobs::snapshot(*suite.registry);
  // The job starts working; its watch may already have seen the agent's question.
  const bool started = !jobs.empty() && (jobs[0].stage == JobStage::Working || jobs[0].stage == JobStage::Question);
  if (!started || jobs[0].thread_id != "t1" ||
      contains(selftest_mock::calls_text(*suite.mock), "--wait")) {
    fail("thread_id not kept on start: " + dump(jobs));
    co_return std::nullopt;
  }
  co_await watch::wait_all(*suite.registry);
  const std::string calls = selftest_mock::calls_text(*suite.mock);
  jobs = jobs::snapshot(*suite.registry);
  if (jobs.empty()) co_return std::nullopt;
  const std::string id = jobs[0].id;
  auto head = registry::head(*suite.registry, id);
  bool card = d.is_object() && d.value("started", false) == true && contains(calls, "launch") &&
              contains(calls, "project add " + suite.project) && contains(calls, "--provider=vek --model=default") &&
              contains(calls, "thread show t1") && head && !head->prompts.empty() &&
              head->prompts[0].kind == agent_bridge::PromptKind::AgentQuestion && !head->prompts[0].questions.empty();
  if (card) {
    const auto& options = head->prompts[0].questions[0].options;
    card = options.size() == 2 && options[0].label == "Visible only" && options[1].label == "Cache";
  }
  if (!card) {
    fail("start/question card wrong: " + d.dump() + " | " + calls);
    co_return std::nullopt;
  }
  co_return id;
}

boost::asio::awaitable<bool> answer_group(Suite& suite, const std::string& job_id) {
  Json tasks_request{{"op", "tasks"}};
  Json t = co_await serve::run(suite.registry, std::move(tasks_request));
  Json early_reply{{"op", "reply"}, {"id", job_id}, {"text", "Skip it"}};
  Json e = co_await serve::run(suite.registry, std::move(early_reply));
  if (!t.is_object() || !t.contains("tasks") || !t["tasks"].is_array() || t["tasks"].size() != 1 || !e.contains("error")) {
    co_return fail("serve tasks or early reply wrong: " + t.dump() + " | " + e.dump());
  }
  reply::apply_reply(*suite.registry, JobReply{job_id, "", {{"q1", GivenAnswer{{"Cache"}, ""}}}});
  // The head is busy until the agent's next turn; a quick agent may already have finished it.
  auto busy = registry::head(*suite.registry, job_id);
  const bool finished = busy && !busy->prompts.empty() &&
                        busy->prompts[0].kind == agent_bridge::PromptKind::AgentFinished;
  if (!busy || (!finished && (!busy->prompts.empty() || !busy->thinking))) {
    co_return fail("head not busy while answering");
  }
  co_await watch::wait_all(*suite.registry);
  auto head = registry::head(*suite.registry, job_id);
  bool result = contains(selftest_mock::calls_text(*suite.mock),
                         R"(thread answer t1 --request req-1 --answers {"q1":"Cache"})") &&
                head && !head->prompts.empty() && head->prompts[0].kind == agent_bridge::PromptKind::AgentFinished &&
                head->prompts[0].summary == "S: Fixed the scroll. Tests pass.";
  if (!result) co_return fail("answer/result wrong: " + dump(head));

  Json read_request{{"op", "read"}, {"id", job_id}, {"limit", 8}};
  Json r = co_await serve::run(suite.registry, std::move(read_request));
  bool found = false;
  if (r.is_object() && r.contains("messages") && r["messages"].is_array()) {
    for (const auto& message : r["messages"]) {
      if (message.is_object() && message.contains("text") && message["text"].is_string() &&
          contains(message["text"].get<std::string>(), "Fixed the scroll")) {
        found = true;
      }
    }
  }
  Json late_reply{{"op", "reply"}, {"id", job_id}, {"text", "Now check the iPhone"}};
  Json s = co_await serve::run(suite.registry, std::move(late_reply));
  co_await watch::wait_all(*suite.registry);
  auto problems = suite.observer->problems();
  auto jobs = jobs::snapshot(*suite.registry);
  bool replied = found && s.is_object() && s.value("sent", false) == true &&
                 contains(selftest_mock::calls_text(*suite.mock), "thread send --json -- t1 Now check the iPhone") &&
                 !jobs.empty() && jobs[0].stage == JobStage::Problem && !problems.empty() &&
                 contains(problems[0], "failed: Provider is signed out.");
  if (!replied) co_return fail("read/reply/problem wrong: " + s.dump() + " | " + dump(problems));
  co_return true;
}

#pragma GCC diagnostic pop

}  // namespace zanvel::subagents::selftest
