#include "core/subagents/selftest.h"

#include <fmt/format.h>

#include "core/subagents/job_file.h"
#include "core/subagents/selftest_support.h"
#include "core/util/atomic_write.h"
#include "core/util/utf8.h"

namespace zanvel::subagents::selftest {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return util::utf8_lossy(path.native()); }

bool write_fixtures(const fs::path& project, const fs::path& picked) {
  std::error_code error;
  fs::create_directories(project / "docs", error);
  if (error) return false;
  fs::create_directories(picked, error);
  if (error) return false;
  for (auto [name, text] : {std::pair{"AGENTS.md", "Use bun."}, std::pair{"docs/scroll.md", "How chat scroll works."},
                            std::pair{"docs/billing.md", "Billing."}}) {
    if (!util::atomic_write::write_file_atomic(project / name, text)) return false;
  }
  return true;
}

}  // namespace

std::string dump(const std::vector<Job>& jobs) {
  std::vector<std::string> parts;
  for (const auto& job : jobs) {
    parts.push_back(fmt::format("Job {{ id: {:?}, title: {:?}, agent: {:?}, stage: {}, summary: {:?}, thread_id: {:?}, "
                                "request_id: {:?}, read: {} }}",
                                job.id, job.title, job.agent, stage_word(job.stage), job.summary, job.thread_id,
                                job.request_id, job.read ? (*job.read ? "true" : "false") : "none"));
  }
  return fmt::format("[{}]", fmt::join(parts, ", "));
}

std::string dump(const std::optional<HeadSnapshot>& head) { return head ? agent_bridge::describe(*head) : "no head"; }

std::string dump(const std::vector<std::string>& texts) {
  std::vector<std::string> quoted;
  for (const auto& text : texts) quoted.push_back(fmt::format("{:?}", text));
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  Suite suite;
  suite.root = context.home / "subagents-selftest";
  const fs::path project = suite.root / "project";
  const fs::path picked = suite.root / "picked";
  if (!write_fixtures(project, picked)) co_return fail("failed to create scratch fixtures");
  suite.project = path_text(project);
  suite.picked = path_text(picked);
  suite.settings = context.settings;
  suite.mock = selftest_mock::new_state(suite.picked);
  suite.registry = jobs::over_file(suite.root / "subagents.json", context.settings, *context.runtime);
  suite.registry->set_desk_override(selftest_mock::mock_desk(suite.mock));
  suite.registry->zero_intervals();
  suite.summary_log = std::make_shared<std::vector<bool>>();
  suite.summary_log_mutex = std::make_shared<std::mutex>();
  std::weak_ptr<Subagents> weak = suite.registry;
  suite.registry->set_summarizer(std::make_shared<selftest_mock::ScriptedSummarizer>(
      suite.summary_log, suite.summary_log_mutex, [weak] {
        auto registry = weak.lock();
        return registry && selftest_mock::prompt_showing(*registry);
      }));
  suite.observer = std::make_shared<selftest_mock::RecordingObserver>();
  suite.registry->set_observer(suite.observer);
  suite.consent = std::make_shared<std::atomic<bool>>(true);
  suite.registry->set_consent(std::make_shared<selftest_mock::FlagConsent>(suite.consent));
  jobs::restore(*suite.registry);

  const bool first_passed = co_await first_group(suite);
  if (!first_passed) co_return false;
  auto job_id = co_await start_group(suite);
  if (!job_id) co_return false;
  const bool answers_passed = co_await answer_group(suite, *job_id);
  if (!answers_passed) co_return false;
  const bool extras_passed = co_await extra_checks(suite, *job_id);
  if (!extras_passed) co_return false;
  jobs::remove(*suite.registry, *job_id);
  if (!jobs::snapshot(*suite.registry).empty() || registry::head(*suite.registry, *job_id)) {
    co_return fail("dismiss left job behind");
  }
  std::cout << "subagents: all checks passed\n" << std::flush;
  co_return true;
}

}  // namespace zanvel::subagents::selftest
