#include "core/subagents/job_file.h"

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/subagents/desk.h"
#include "core/subagents/job_codec.h"
#include "core/subagents/watch.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::subagents::jobs {
namespace {

// The jobs of the file; a file that is there but does not read is moved aside first.
std::vector<Job> load(Subagents& registry) {
  auto bytes = util::read_file_if_present(registry.file());
  std::string reason;
  if (!bytes) {
    reason = bytes.error().to_string();
  } else if (!*bytes) {
    return {};
  } else {
    auto jobs = from_json(**bytes);
    if (jobs) return std::move(*jobs);
    reason = jobs.error();
  }
  if (!util::keep_bad_file("subagents", registry.file(), reason)) registry.block_saves();
  return {};
}

}  // namespace

void save(Subagents& registry) {
  if (registry.saves_blocked()) {
    log::write_line("subagents: save skipped: the job file that did not read is still in place");
    return;
  }
  std::lock_guard one_at_a_time(registry.save_mutex());
  auto list = snapshot(registry);
  auto bytes = to_json(list);
  if (!bytes) {
    log::write_line("subagents: encode failed: " + bytes.error());
    return;
  }
  if (auto written = util::atomic_write::write_private_file(registry.file(), *bytes); !written) {
    log::write_line("subagents: save failed: " + written.error().to_string());
  }
}

void restore(Subagents& registry) {
  auto loaded = load(registry);
  std::vector<std::string> working;
  std::vector<std::string> asking;
  {
    auto state = registry.lock();
    state->jobs = std::move(loaded);
    for (auto& job : state->jobs) {
      if (job.stage != JobStage::Working) continue;
      if (!job.thread_id.empty() && !job.runner) {
        job.run_id.reset();
      } else {
        job.stage = JobStage::Problem;
        job.summary = std::string(kRestartNotice);
      }
    }
    for (const auto& job : state->jobs) {
      if (job.stage == JobStage::Working) working.push_back(job.id);
      if (job.stage == JobStage::Question) asking.push_back(job.id);
    }
  }
  for (const auto& job : snapshot(registry)) publish(registry, job.id);
  registry::refresh(registry);
  auto desk = desk::locate(registry);
  if (!desk) return;
  for (const auto& id : working) watch::spawn_watcher(registry, id, *desk);
  for (const auto& id : asking) watch::respawn_watcher(registry, id, *desk);
}

}  // namespace zanvel::subagents::jobs
