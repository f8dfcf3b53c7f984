#include "core/subagents/selftest_live.h"

#include <iostream>

#include "core/subagents/handoff.h"
#include "core/subagents/selftest_mock.h"
#include "core/subagents/watch.h"
#include "core/util/utf8.h"

namespace zanvel::subagents::selftest_live {
namespace {

namespace fs = std::filesystem;

bool fail(std::string_view line) {
  std::cerr << "subagents-live: " << line << '\n' << std::flush;
  return false;
}

}  // namespace

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  fs::path folder = context.home / "subagents-live-project";
  if (!context.args.empty() && !context.args.front().starts_with("-")) {
    folder = context.args.front();
  } else {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) co_return fail("failed to create scratch folder");
  }
  const std::string folder_text = util::utf8_lossy(folder.native());
  auto registry = jobs::store_at(context.home, context.settings, *context.runtime);
  auto mock = selftest_mock::new_state(folder_text);
  {
    std::lock_guard guard(mock->mutex);
    mock->added = true;
  }
  selftest_mock::set_state(*mock, "ready_result");
  registry->set_desk_override(selftest_mock::mock_desk(mock));
  registry->zero_intervals();

  handoff::HandOffArgs args;
  args.goal = "Reply with the single word READY. Do not read or change any file.";
  args.folder = folder_text;
  Json answer = co_await handoff::hand_off(args, registry);
  co_await watch::wait_all(*registry);
  auto jobs = jobs::snapshot(*registry);
  if (jobs.empty()) co_return fail("no job created: " + answer.dump());
  const Job job = jobs.front();
  auto head = registry::head(*registry, job.id);
  if (!head || head->prompts.empty()) co_return fail("no prompt card on head");
  const std::string summary = head->prompts.front().summary;
  std::cout << "subagents-live: thread=" << job.thread_id << " stage=" << stage_word(job.stage)
            << " summary=" << summary << '\n'
            << std::flush;
  jobs::remove(*registry, job.id);
  std::vector<std::string> cleanup{"project", "remove", "--force", folder_text};
  co_await desk::run(selftest_mock::mock_desk(mock), std::chrono::seconds(60), std::move(cleanup));
  co_return job.stage == JobStage::Result && summary.find("READY") != std::string::npos;
}

}  // namespace zanvel::subagents::selftest_live
