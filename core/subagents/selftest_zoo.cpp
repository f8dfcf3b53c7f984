#include "core/subagents/selftest_zoo.h"

#include <cmath>
#include <iostream>

#include <fmt/format.h>

#include "core/subagents/registry.h"
#include "core/subagents/watch.h"
#include "core/subagents/zoo.h"
#include "core/util/atomic_write.h"
#include "core/util/utf8.h"

namespace zanvel::subagents::selftest_zoo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSessionLines =
    R"({"role":"user","content":"Check tests"})"
    "\n"
    R"({"type":"message","message":{"role":"toolResult","toolName":"todo","content":[{"type":"text","text":"Now: Run integration checks (Verify)\nOverall: 2/4 done, 2 open."}]}})"
    "\n"
    R"({"type":"message","message":{"role":"assistant","content":[{"type":"toolCall","name":"eval","arguments":{"summary":"Running the integration suite"}},{"type":"text","text":"12/12 checks green so far"}]}})"
    "\n";
constexpr std::string_view kEvalOnly =
    R"({"type":"message","message":{"role":"assistant","content":[{"type":"toolCall","name":"eval","arguments":{"summary":"Checking git diff and staging hunks"}}]}})";

bool fail(std::string_view line) {
  std::cerr << "subagents-zoo: " << line << '\n' << std::flush;
  return false;
}

Job fixture_job(std::string id, std::string title, std::string agent, std::string thread_id) {
  Job job;
  job.id = std::move(id);
  job.title = std::move(title);
  job.agent = std::move(agent);
  job.thread_id = std::move(thread_id);
  job.goal = job.title;
  job.folder = "/";
  job.last_ask = job.title;
  return job;
}

ConnectedSession outside_session(const fs::path& transcript) {
  ConnectedSession session;
  session.conn_id = 99;
  session.agent = "vek";
  session.session_id = "ext-term-1";
  session.title = "Terminal QA";
  session.cwd = "/";
  session.surface = "tui";
  session.pid = 42;
  session.transcript_path = util::utf8_lossy(transcript.native());
  session.state = "working";
  session.capabilities = {"prompt", "question"};
  return session;
}

agent_bridge::IslandPromptItem outside_item(std::string id, agent_bridge::PromptKind kind, std::string preview,
                                            std::string summary) {
  agent_bridge::IslandPromptItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.agent = "vek";
  item.session_id = "ext-term-1";
  item.session_title = "Terminal QA";
  item.cwd = "/";
  item.surface = "tui";
  item.preview = std::move(preview);
  item.summary = std::move(summary);
  item.created_at = std::chrono::system_clock::now();
  return item;
}

const RunningAgentJob* row(const std::vector<RunningAgentJob>& rows, std::string_view id) {
  for (const auto& entry : rows) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::string dump(const std::vector<RunningAgentJob>& rows) {
  std::vector<std::string> parts;
  for (const auto& entry : rows) parts.push_back(agent_bridge::describe(entry));
  return fmt::format("[{}]", fmt::join(parts, ", "));
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool grouped_with_progress(const std::vector<RunningAgentJob>& rows) {
  const RunningAgentJob* job = row(rows, "j-1");
  const RunningAgentJob* session = row(rows, "ext-term-1");
  return rows.size() == 3 && job && contains(job->latest_output, "Frame time dropped") &&
         contains(job->step, "Frame time dropped") && session &&
         contains(session->latest_output, "12/12 checks green") && session->step == "Run integration checks" &&
         session->total_steps == 4 && session->progress && std::abs(*session->progress - 0.5) < 1e-6;
}

bool transitions(Subagents& registry) {
  {
    auto state = registry.lock();
    if (Job* job = state->find("j-1")) {
      job->stage = JobStage::Result;
      job->summary = "Scroll fixed.";
    }
  }
  jobs::publish(registry, "j-1");
  registry::refresh(registry);
  auto rows = registry::running_jobs(registry);
  auto head = registry::head(registry, "j-1");
  if (rows.size() != 2 || row(rows, "j-1") || !head || head->prompts.empty() ||
      head->prompts[0].kind != agent_bridge::PromptKind::AgentFinished) {
    return fail("detach on finish failed");
  }
  auto question = outside_item("req-ext-q", agent_bridge::PromptKind::AgentQuestion, "Pick one?", "");
  question.questions = {{"q1", "Choice", "Pick one?", {{"A", ""}}, false}};
  registry::set_session_prompts(registry, {question});
  if (row(registry::running_jobs(registry), "ext-term-1")) return fail("session with open question stayed in zoo");
  registry::set_session_prompts(registry, {});
  if (!row(registry::running_jobs(registry), "ext-term-1")) {
    return fail("session did not return to zoo after question resolved");
  }
  registry::set_sessions(registry, {});
  registry::set_session_prompts(
      registry, {outside_item("req-ext-fin", agent_bridge::PromptKind::AgentFinished, "Done.", "All checks green.")});
  auto card = registry::head(registry, "session:ext-term-1");
  const bool shown = card && card->prompts.size() == 1;
  registry::set_session_prompts(registry, {});
  if (!shown || registry::head(registry, "session:ext-term-1")) return fail("outside finished session head failed");
  return true;
}

}  // namespace

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  const fs::path folder = context.home / "subagents-zoo";
  const fs::path session_file = folder / "session.jsonl";
  const fs::path eval_file = folder / "eval-only.jsonl";
  if (!util::atomic_write::write_file_atomic(session_file, kSessionLines) ||
      !util::atomic_write::write_file_atomic(eval_file, kEvalOnly)) {
    co_return fail("failed to write transcript fixtures");
  }
  if (zoo::read_transcript_progress(util::utf8_lossy(eval_file.native())).step != "Checking git diff and staging hunks") {
    co_return fail("eval summary not extracted");
  }

  auto registry = jobs::over_file(folder / "subagents.json", context.settings, *context.runtime);
  {
    auto state = registry->lock();
    state->jobs.push_back(fixture_job("j-1", "Fix scroll perf", "vek", "t-101"));
    state->jobs.push_back(fixture_job("j-2", "Audit auth flow", "pi", ""));
  }
  jobs::publish(*registry, "j-1");
  jobs::publish(*registry, "j-2");
  watch::update_progress(*registry, "j-1", "Profiling ScrollView layout pass...\nFrame time dropped from 18ms to 4ms");
  registry::set_sessions(*registry, {outside_session(session_file)});
  co_await zoo::mirror_sessions(registry);
  auto rows = registry::running_jobs(*registry);
  if (!grouped_with_progress(rows)) co_return fail("grouping or live progress failed: " + dump(rows));
  if (!transitions(*registry)) co_return false;
  std::cout << "subagents-zoo: grouped=3 detached=1 mirrored=ok\n" << std::flush;
  co_return true;
}

}  // namespace zanvel::subagents::selftest_zoo
