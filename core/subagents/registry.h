// The job registry: the handed-off jobs, their island heads, the live progress of running jobs,
// the running-agents list, the tracked background tasks and the replaceable ports, all behind one
// mutex. One registry owns one job file. The mutex is held only for in-memory work: no file, no
// companion command and no port call happens under it, so a port may call back into the
// registry. Safe from any thread; tasks run on the runtime given at creation.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/agent_bridge/types.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/subagents/job.h"
#include "core/subagents/ports.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::subagents {

using agent_bridge::ConnectedSession;
using agent_bridge::HeadSnapshot;
using agent_bridge::LiveProgress;
using agent_bridge::RunningAgentJob;

// The step label of a running job that has reported none: "Working" and U+2026.
inline constexpr std::string_view kWorkingStep = "Working\u2026";

struct RegistryState {
  std::vector<Job> jobs;
  std::map<std::string, HeadSnapshot> heads;
  std::map<std::string, LiveProgress> live_progress;
  std::vector<ConnectedSession> working_sessions;
  std::vector<RunningAgentJob> running_agents;
  std::set<std::string> marking;
  std::vector<runtime::TaskHandle<void>> work;
  std::optional<ZanvelAgents> desk_override;
  std::shared_ptr<Summarizer> summarizer;
  std::shared_ptr<Consent> consent;
  std::shared_ptr<TurnRunner> turn_runner;
  std::shared_ptr<Observer> observer;
  std::shared_ptr<ScreenshotPort> screenshot;
  std::filesystem::path projects_root;
  std::chrono::nanoseconds check_interval = std::chrono::milliseconds(1500);
  std::chrono::nanoseconds done_delay = std::chrono::seconds(1);

  // The first job with the id, or none.
  Job* find(const std::string& id);
};

class Subagents final : public agent_bridge::SubagentPort, public std::enable_shared_from_this<Subagents> {
 public:
  Subagents(std::filesystem::path file, std::shared_ptr<settings::SettingsStore> settings,
            runtime::Runtime& runtime, std::filesystem::path projects_root);

  // The state with the lock held for as long as the value lives.
  class Locked {
   public:
    Locked(std::mutex& mutex, RegistryState& state) : lock_(mutex), state_(state) {}
    RegistryState* operator->() { return &state_; }
    RegistryState& operator*() { return state_; }

   private:
    std::unique_lock<std::mutex> lock_;
    RegistryState& state_;
  };
  Locked lock() { return Locked(mutex_, state_); }

  const std::filesystem::path& file() const { return file_; }
  const std::shared_ptr<settings::SettingsStore>& settings() const { return settings_; }
  runtime::Runtime& runtime() const { return runtime_; }

  // Port setters: the new port is used from the next call on.
  void set_desk_override(std::optional<ZanvelAgents> desk);
  void set_summarizer(std::shared_ptr<Summarizer> port);
  void set_consent(std::shared_ptr<Consent> port);
  void set_turn_runner(std::shared_ptr<TurnRunner> port);
  void set_observer(std::shared_ptr<Observer> port);
  void set_screenshot(std::shared_ptr<ScreenshotPort> port);
  void set_check_interval(std::chrono::nanoseconds interval);
  void set_done_delay(std::chrono::nanoseconds delay);
  void set_projects_folder(std::filesystem::path folder);
  // Both watcher timings zero: read at once, act at once.
  void zero_intervals();

  // Held by a save from its copy to its move, so that saves land one at a time.
  std::mutex& save_mutex() { return save_mutex_; }
  // A job file that did not read and could not be kept aside blocks every save.
  void block_saves() { saves_blocked_ = true; }
  bool saves_blocked() const { return saves_blocked_; }

  // The bridge's view.
  std::string describe() const override;
  bool has_thread(const std::string& thread_id) const override;
  std::string agent_label(const std::string& agent) const override;
  std::vector<agent_bridge::SubagentJobView> jobs() const override;
  boost::asio::awaitable<std::optional<std::vector<Json>>> read_messages(std::string thread_id,
                                                                         std::size_t count) override;

 private:
  std::filesystem::path file_;
  std::shared_ptr<settings::SettingsStore> settings_;
  runtime::Runtime& runtime_;
  mutable std::mutex mutex_;
  RegistryState state_;
  std::mutex save_mutex_;
  std::atomic<bool> saves_blocked_{false};
};

namespace jobs {

// A registry over the job file `file`; reads nothing.
std::shared_ptr<Subagents> over_file(const std::filesystem::path& file,
                                     std::shared_ptr<settings::SettingsStore> settings, runtime::Runtime& runtime);
// A registry over "subagents.json" in `folder`; reads nothing.
std::shared_ptr<Subagents> store_at(const std::filesystem::path& folder,
                                    std::shared_ptr<settings::SettingsStore> settings, runtime::Runtime& runtime);
// Writes the current list, owner-only, through a temporary file and one move. Failures are logged.
void save(Subagents& registry);
// Brings the job's head in step with the job; a head without a job goes.
void publish(Subagents& registry, const std::string& id);
// Removes every job with the id, its progress and its head; then refreshes and saves.
void remove(Subagents& registry, const std::string& id);
std::vector<Job> snapshot(Subagents& registry);
// Whether a job is still working or waits for an answer.
bool any_unsettled(Subagents& registry);
// "Complex" for "vek", "Zanvel Chat" and "Zanvel Agents"; "Casual" for "casual"; else the name.
std::string agent_label(const std::string& agent);

}  // namespace jobs

namespace registry {

// Rebuilds the running-agents list and tells the observer.
void refresh(Subagents& registry);
std::vector<RunningAgentJob> running_jobs(Subagents& registry);
std::optional<HeadSnapshot> head(Subagents& registry, const std::string& id);
std::vector<HeadSnapshot> heads(Subagents& registry);
void track_task(Subagents& registry, runtime::TaskHandle<void> task);
// The outside sessions listed beside the jobs: the working ones of `sessions`, their latest
// output kept as live progress; progress of anything else goes. Heads stay. Refreshes.
void set_sessions(Subagents& registry, std::vector<ConnectedSession> sessions);
// The heads of outside sessions: one "session:" head per session with its items in order; the
// heads of sessions without items go. Refreshes.
void set_session_prompts(Subagents& registry, const std::vector<agent_bridge::IslandPromptItem>& items);

}  // namespace registry

}  // namespace zanvel::subagents
