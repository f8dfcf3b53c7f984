// The island heads: one small extra island window ("head-<id>") for each agent that waits on the
// user, fed by the agent registry. Keeps the column of heads, the running jobs in the island's
// view state, and lays out and opens the heads on the main thread (a caller never waits for it).
// Safe to call from any thread; the head list's lock and the view state's lock are never held
// together.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/island/head_stack.h"
#include "app/island/view_state.h"
#include "app/windows/island_heads.h"

namespace zanvel::shell {
class Shell;
}

namespace zanvel::island {

struct HeadSnapshot {
  std::string id = {};
  bool thinking = false;
  std::vector<IslandPromptItem> prompts = {};
  bool can_leave_unread = false;
};

struct RunningAgentJob {
  std::string id = {};
  std::string name = {};
  std::string agent = {};
  std::string step = {};
  std::string latest_output = {};
  bool can_steer = false;
  std::uint64_t step_index = 0;
  std::uint64_t total_steps = 0;
  std::optional<float> progress = {};
  std::uint64_t started_at_epoch_ms = 0;
};

IslandRunningAgent to_running_agent(const RunningAgentJob& job);

// The state a head window shows: the start values without settings, its prompts, and "thinking".
AppState head_state(const HeadSnapshot& snapshot);

// The anchor of the island's current placement: the placement state's placement over the work
// area of its display; without one, the default placement over the island window's monitor
// (read on the main thread), else the fallback area.
HeadAnchor current_anchor(shell::Shell& app);

class IslandHeadManager : public std::enable_shared_from_this<IslandHeadManager> {
 public:
  using AnchorSource = std::function<HeadAnchor()>;

  IslandHeadManager(shell::Shell& app, AnchorSource anchor) : app_(app), anchor_(std::move(anchor)) {}
  // The manager of `app`, anchored on the island window.
  static std::shared_ptr<IslandHeadManager> create(shell::Shell& app);

  // Brings the running jobs up to date now, and the head column and windows on the main thread.
  void refresh_heads(std::vector<HeadSnapshot> snapshots, std::vector<RunningAgentJob> jobs);
  // Sets the island's nudge and sends the view state.
  void set_nudge(std::string text);

  // Lays the column out again for the island's current placement; the windows' new rectangles.
  std::vector<island_heads::HeadMove> relayout();

  // The heads in column order (a copy).
  std::vector<HeadEntry> heads() const;
  // The agent id whose head window has `label`.
  std::optional<std::string> id_for_label(std::string_view label) const;

 private:
  // The column for the heads that have prompts, and its windows. On the main thread.
  void place_heads(const std::vector<HeadSnapshot>& snapshots);

  shell::Shell& app_;
  AnchorSource anchor_;
  mutable std::mutex mutex_;
  std::vector<HeadEntry> heads_;
};

}  // namespace zanvel::island
