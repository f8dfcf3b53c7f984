#include <fmt/format.h>

#include "core/subagents/handoff.h"
#include "core/subagents/job_codec.h"
#include "core/subagents/job_file.h"
#include "core/subagents/selftest_support.h"
#include "core/subagents/serve.h"
#include "core/subagents/watch.h"
#include "core/util/atomic_write.h"

namespace zanvel::subagents::selftest {
namespace {

namespace fs = std::filesystem;

Job fixture_job(std::string id, std::string title, std::string thread_id, std::optional<std::string> run_id,
                std::string folder) {
  Job job;
  job.id = std::move(id);
  job.title = std::move(title);
  job.agent = "Zanvel Agents";
  job.thread_id = std::move(thread_id);
  job.run_id = std::move(run_id);
  job.goal = job.title;
  job.folder = folder;
  job.last_ask = job.title;
  return job;
}

std::string flags_text(const std::vector<bool>& flags) {
  std::vector<std::string> words;
  for (bool flag : flags) words.emplace_back(flag ? "true" : "false");
  return fmt::format("[{}]", fmt::join(words, ", "));
}

bool reloads(Suite& suite, const std::string& job_id) {
  auto reload = jobs::over_file(suite.registry->file(), suite.settings, suite.registry->runtime());
  jobs::restore(*reload);
  auto jobs = jobs::snapshot(*reload);
  if (jobs.empty() || jobs[0].id != job_id) return false;
  auto head = registry::head(*reload, job_id);
  return head && !head->prompts.empty() && head->prompts[0].summary == "S: Provider is signed out.";
}

std::shared_ptr<Subagents> reattach_registry(Suite& suite) {
  auto registry = jobs::over_file(suite.root / "running.json", suite.settings, suite.registry->runtime());
  registry->set_desk_override(selftest_mock::mock_desk(suite.mock));
  registry->zero_intervals();
  std::weak_ptr<Subagents> weak = registry;
  registry->set_summarizer(std::make_shared<selftest_mock::ScriptedSummarizer>(
      std::make_shared<std::vector<bool>>(), std::make_shared<std::mutex>(), [weak] {
        auto held = weak.lock();
        return held && selftest_mock::heads_showing(*held);
      }));
  return registry;
}

bool picked_project_listed(const std::expected<std::vector<desk::DeskProject>, std::string>& projects,
                           const std::string& picked) {
  if (!projects || projects->size() != 1) return false;
  const auto& project = projects->front();
  return project.title == "Picked" && project.workspace_root == picked && !project.favicon_path && !project.emoji &&
         project.monogram_text == std::optional<std::string>("PI") &&
         project.monogram_color == std::optional<std::string>("teal");
}

}  // namespace

boost::asio::awaitable<bool> extra_checks(Suite& suite, const std::string& job_id) {
  if (!reloads(suite, job_id)) co_return fail("reload failed");

  selftest_mock::set_state(*suite.mock, "answered");
  auto running = jobs::to_json({fixture_job("r-job-1", "Running", "t1", "r1", suite.project),
                                fixture_job("r-job-2", "Not started", "", std::nullopt, suite.project)});
  if (!running || !util::atomic_write::write_file_atomic(suite.root / "running.json", *running)) {
    co_return fail("failed to write running.json");
  }
  auto reattach = reattach_registry(suite);
  jobs::restore(*reattach);
  co_await watch::wait_all(*reattach);
  auto jobs = jobs::snapshot(*reattach);
  if (jobs.size() < 2) co_return fail("reattach count wrong: " + dump(jobs));
  if (jobs[0].stage != JobStage::Result || jobs[1].stage != JobStage::Problem) {
    co_return fail("reattach stages wrong: " + dump(jobs));
  }

  reply::dismiss(*reattach, jobs[0].id);
  co_await watch::wait_all(*reattach);
  jobs = jobs::snapshot(*reattach);
  if (jobs.empty() || jobs[0].read != true ||
      selftest_mock::calls_text(*suite.mock).find("thread read t1") == std::string::npos) {
    co_return fail("mark_read failed");
  }

  selftest_mock::set_state(*suite.mock, "unread");
  co_await reply::sync_reads(reattach);
  jobs = jobs::snapshot(*reattach);
  if (jobs.empty() || jobs[0].read != false) co_return fail("sync_reads did not restore unread card");

  std::vector<bool> asked;
  {
    std::lock_guard guard(*suite.summary_log_mutex);
    asked = *suite.summary_log;
  }
  if (asked.size() != 2 || !asked[0] || !asked[1]) co_return fail("card waited for summary: " + flags_text(asked));

  if (!picked_project_listed(co_await threads::list_projects(*reattach), suite.picked)) {
    co_return fail("projects list wrong");
  }
  {
    std::lock_guard guard(suite.mock->mutex);
    suite.mock->fail_project_list = true;
  }
  auto failing = co_await threads::list_projects(*reattach);
  {
    std::lock_guard guard(suite.mock->mutex);
    suite.mock->fail_project_list = false;
  }
  if (failing || failing.error().find("Unknown subcommand") == std::string::npos) {
    co_return fail("failing project list not reported");
  }

  suite.consent->store(false);
  reattach->set_consent(std::make_shared<selftest_mock::FlagConsent>(suite.consent));
  selftest_mock::clear_calls(*suite.mock);
  handoff::spawn_handoff_task(*reattach, "From phone", true, suite.picked, true);
  co_await watch::wait_all(*reattach);
  if (selftest_mock::calls_text(*suite.mock).find("thread start") != std::string::npos) {
    co_return fail("declined phone hand-off still started");
  }

  reattach->set_projects_folder(suite.root / "projects");
  selftest_mock::clear_calls(*suite.mock);
  handoff::HandOffArgs garden;
  garden.goal = "Build garden";
  garden.new_project = "garden";
  garden.casual = true;
  Json first = co_await handoff::hand_off(garden, reattach);
  co_await watch::wait_all(*reattach);
  Json second = co_await handoff::hand_off(garden, reattach);
  std::error_code error;
  if (!first.is_object() || first.value("started", false) != true ||
      !fs::exists(suite.root / "projects/garden/.git", error) || !second.contains("error")) {
    co_return fail("new_project failed: " + first.dump() + " | " + second.dump());
  }
  co_return true;
}

}  // namespace zanvel::subagents::selftest
