#include "core/subagents/registry.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "core/home/home.h"
#include "core/subagents/desk.h"
#include "core/subagents/session_heads.h"

namespace zanvel::subagents {
namespace {

using agent_bridge::IslandPromptItem;
using agent_bridge::PromptKind;

constexpr std::size_t kPreviewChars = 140;

std::uint64_t now_epoch_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

IslandPromptItem prompt_item(const Job& job) {
  IslandPromptItem item;
  item.id = job.id;
  item.kind = job.stage == JobStage::Question ? PromptKind::AgentQuestion : PromptKind::AgentFinished;
  item.agent = jobs::agent_label(job.agent);
  item.session_id = job.thread_id;
  item.session_title = job.title;
  item.cwd = job.folder;
  item.surface = "desktop";
  const std::string& preview = job.stage == JobStage::Question && !job.questions.empty()
                                   ? job.questions.front().question
                                   : job.summary;
  item.preview = std::string(files::first_chars(preview, kPreviewChars));
  item.summary = job.summary;
  item.questions = job.questions;
  item.created_at = std::chrono::system_clock::now();
  return item;
}

RunningAgentJob job_row(const Job& job, const RegistryState& state) {
  RunningAgentJob row;
  row.id = job.id;
  row.name = job.title;
  row.agent = jobs::agent_label(job.agent);
  row.step = std::string(kWorkingStep);
  row.can_steer = !job.thread_id.empty();
  if (auto it = state.live_progress.find(job.id); it != state.live_progress.end()) {
    const LiveProgress& progress = it->second;
    if (!progress.step.empty()) row.step = progress.step;
    row.latest_output = progress.output;
    row.step_index = progress.step_index;
    row.total_steps = progress.total_steps;
    row.progress = progress.progress;
  }
  return row;
}

RunningAgentJob session_row(const ConnectedSession& session, const RegistryState& state) {
  const LiveProgress* entry = nullptr;
  if (auto it = state.live_progress.find(session.session_id); it != state.live_progress.end()) entry = &it->second;
  RunningAgentJob row;
  row.id = session.session_id;
  row.name = session.title.empty() ? session.agent : session.title;
  row.agent = session.agent;
  row.step = !session.step.empty()              ? session.step
             : entry && !entry->step.empty() ? entry->step
                                             : std::string(kWorkingStep);
  row.latest_output = entry && !entry->output.empty() ? entry->output : session.latest_output;
  row.can_steer = true;
  if (session.total_steps != 0) {
    row.step_index = session.step_index;
    row.total_steps = session.total_steps;
  } else if (entry) {
    row.step_index = entry->step_index;
    row.total_steps = entry->total_steps;
  }
  row.progress = session.progress || !entry ? session.progress : entry->progress;
  return row;
}

bool session_shows_prompt(const ConnectedSession& session, const RegistryState& state) {
  auto it = state.heads.find(std::string(kSessionHeadPrefix) + session.session_id);
  return it != state.heads.end() && !it->second.prompts.empty();
}

}  // namespace

Job* RegistryState::find(const std::string& id) {
  for (auto& job : jobs) {
    if (job.id == id) return &job;
  }
  return nullptr;
}

Subagents::Subagents(std::filesystem::path file, std::shared_ptr<settings::SettingsStore> settings,
                     runtime::Runtime& runtime, std::filesystem::path projects_root)
    : file_(std::move(file)), settings_(std::move(settings)), runtime_(runtime) {
  state_.projects_root = std::move(projects_root);
}

void Subagents::set_desk_override(std::optional<ZanvelAgents> desk) { lock()->desk_override = std::move(desk); }
void Subagents::set_summarizer(std::shared_ptr<Summarizer> port) { lock()->summarizer = std::move(port); }
void Subagents::set_consent(std::shared_ptr<Consent> port) { lock()->consent = std::move(port); }
void Subagents::set_turn_runner(std::shared_ptr<TurnRunner> port) { lock()->turn_runner = std::move(port); }
void Subagents::set_observer(std::shared_ptr<Observer> port) { lock()->observer = std::move(port); }
void Subagents::set_screenshot(std::shared_ptr<ScreenshotPort> port) { lock()->screenshot = std::move(port); }
void Subagents::set_check_interval(std::chrono::nanoseconds interval) { lock()->check_interval = interval; }
void Subagents::set_done_delay(std::chrono::nanoseconds delay) { lock()->done_delay = delay; }
void Subagents::set_projects_folder(std::filesystem::path folder) { lock()->projects_root = std::move(folder); }

void Subagents::zero_intervals() {
  auto state = lock();
  state->check_interval = std::chrono::nanoseconds::zero();
  state->done_delay = std::chrono::nanoseconds::zero();
}

std::string Subagents::describe() const {
  std::lock_guard guard(mutex_);
  return fmt::format("Subagents {{ file: {:?}, settings: SettingsStore {{ .. }}, state: {{ jobs: {}, heads: {} }} }}",
                     file_.string(), state_.jobs.size(), state_.heads.size());
}

namespace jobs {

std::shared_ptr<Subagents> over_file(const std::filesystem::path& file,
                                     std::shared_ptr<settings::SettingsStore> settings, runtime::Runtime& runtime) {
  auto profile = home::user_home_dir();
  auto projects = (profile ? *profile : std::filesystem::path(".")) / "projects";
  return std::make_shared<Subagents>(file, std::move(settings), runtime, std::move(projects));
}

std::shared_ptr<Subagents> store_at(const std::filesystem::path& folder,
                                    std::shared_ptr<settings::SettingsStore> settings, runtime::Runtime& runtime) {
  return over_file(folder / "subagents.json", std::move(settings), runtime);
}

std::vector<Job> snapshot(Subagents& registry) { return registry.lock()->jobs; }

bool any_unsettled(Subagents& registry) {
  auto state = registry.lock();
  return std::ranges::any_of(state->jobs, [](const Job& job) {
    return job.stage == JobStage::Working || job.stage == JobStage::Question;
  });
}

std::string agent_label(const std::string& agent) {
  if (agent == "vek" || agent == "Zanvel Chat" || agent == "Zanvel Agents") return "Complex";
  if (agent == "casual") return "Casual";
  return agent;
}

void publish(Subagents& registry, const std::string& id) {
  auto state = registry.lock();
  const Job* job = state->find(id);
  if (!job) {
    state->heads.erase(id);
    return;
  }
  HeadSnapshot head;
  head.id = job->id;
  head.can_leave_unread = true;
  if (job->stage == JobStage::Working || job->read == true) {
    head.thinking = job->stage == JobStage::Working;
  } else {
    state->live_progress.erase(id);
    head.prompts.push_back(prompt_item(*job));
  }
  state->heads[id] = std::move(head);
}

void remove(Subagents& registry, const std::string& id) {
  {
    auto state = registry.lock();
    std::erase_if(state->jobs, [&](const Job& job) { return job.id == id; });
    state->live_progress.erase(id);
    state->heads.erase(id);
  }
  registry::refresh(registry);
  save(registry);
}

}  // namespace jobs

namespace registry {

void refresh(Subagents& registry) {
  std::vector<HeadSnapshot> heads_copy;
  std::vector<RunningAgentJob> rows;
  std::shared_ptr<Observer> observer;
  {
    auto state = registry.lock();
    std::map<std::string, std::uint64_t> started;
    for (const auto& row : state->running_agents) started.emplace(row.id, row.started_at_epoch_ms);
    const std::uint64_t now = now_epoch_ms();
    auto stamp = [&](RunningAgentJob row) {
      auto it = started.find(row.id);
      row.started_at_epoch_ms = it == started.end() ? now : it->second;
      rows.push_back(std::move(row));
    };
    for (const auto& job : state->jobs) {
      if (job.stage == JobStage::Working) stamp(job_row(job, *state));
    }
    for (const auto& session : state->working_sessions) {
      if (!session_shows_prompt(session, *state)) stamp(session_row(session, *state));
    }
    state->running_agents = rows;
    for (const auto& [key, head] : state->heads) heads_copy.push_back(head);
    observer = state->observer;
  }
  if (observer) observer->heads_changed(std::move(heads_copy), std::move(rows));
}

std::vector<RunningAgentJob> running_jobs(Subagents& registry) { return registry.lock()->running_agents; }

std::optional<HeadSnapshot> head(Subagents& registry, const std::string& id) {
  auto state = registry.lock();
  auto it = state->heads.find(id);
  if (it == state->heads.end()) return std::nullopt;
  return it->second;
}

std::vector<HeadSnapshot> heads(Subagents& registry) {
  std::vector<HeadSnapshot> copies;
  auto state = registry.lock();
  for (const auto& [key, head] : state->heads) copies.push_back(head);
  return copies;
}

void track_task(Subagents& registry, runtime::TaskHandle<void> task) { registry.lock()->work.push_back(std::move(task)); }

void set_sessions(Subagents& registry, std::vector<ConnectedSession> sessions) {
  {
    auto state = registry.lock();
    state->working_sessions.clear();
    std::set<std::string> kept;
    for (auto& session : sessions) {
      if (session.state != "working") continue;
      if (!session.latest_output.empty()) state->live_progress[session.session_id].output = session.latest_output;
      kept.insert(session.session_id);
      state->working_sessions.push_back(std::move(session));
    }
    std::erase_if(state->live_progress, [&](const auto& entry) {
      return !kept.contains(entry.first) && !state->find(entry.first);
    });
  }
  refresh(registry);
}

void set_session_prompts(Subagents& registry, const std::vector<agent_bridge::IslandPromptItem>& items) {
  {
    auto state = registry.lock();
    std::map<std::string, HeadSnapshot> grouped;
    std::set<std::string> asking;
    for (const auto& item : items) {
      const std::string key = std::string(kSessionHeadPrefix) + item.session_id;
      auto& head = grouped[key];
      head.id = key;
      head.prompts.push_back(item);
      asking.insert(item.session_id);
    }
    for (const auto& key : stale_session_heads(state->heads, asking)) state->heads.erase(key);
    for (auto& [key, head] : grouped) state->heads[key] = std::move(head);
  }
  refresh(registry);
}

}  // namespace registry

}  // namespace zanvel::subagents
