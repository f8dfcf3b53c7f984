#include "app/island/head_manager.h"

#include <algorithm>
#include <limits>

#include "app/island/displays.h"
#include "app/island/live_state.h"
#include "app/island/placement.h"
#include "app/shell/main_loop.h"
#include "app/shell/shell.h"
#include "app/windows/island_heads.h"
#include "core/log/log.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include <gtk/gtk.h>

namespace zanvel::island {
namespace {

std::uint32_t to_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

bool wanted(const std::vector<const HeadSnapshot*>& snapshots, const std::string& id) {
  return std::any_of(snapshots.begin(), snapshots.end(), [&](const HeadSnapshot* s) { return s->id == id; });
}

// The island window's monitor in physical pixels, else none.
std::optional<ScreenRect> island_monitor(shell::Shell& app) {
  auto area = shell::call_on_main<ScreenRect>("island monitor", [&app]() -> std::expected<ScreenRect, shell::ShellError> {
    auto window = app.window("island");
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!window || !monitor) return std::unexpected(shell::ShellError{"no island monitor"});
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    return ScreenRect{geometry.x * scale, geometry.y * scale, geometry.width * scale, geometry.height * scale};
  });
  if (!area) return std::nullopt;
  return *area;
}

}  // namespace

IslandRunningAgent to_running_agent(const RunningAgentJob& job) {
  IslandRunningAgent out;
  out.id = job.id;
  out.name = job.name;
  out.agent = job.agent;
  out.step = job.step;
  out.latest_output = job.latest_output;
  out.can_steer = job.can_steer;
  out.step_index = to_u32(job.step_index);
  out.total_steps = to_u32(job.total_steps);
  if (job.progress) out.progress = static_cast<double>(*job.progress);
  out.started_at = std::to_string(job.started_at_epoch_ms);
  return out;
}

AppState head_state(const HeadSnapshot& snapshot) {
  AppState state;
  state.prompts = snapshot.prompts;
  for (IslandPromptItem& prompt : state.prompts) prompt.created_at.clear();
  state.can_leave_prompt_unread = snapshot.can_leave_unread;
  if (snapshot.thinking) state.phase = AgentPhase::Thinking;
  return state;
}

HeadAnchor current_anchor(shell::Shell& app) {
  if (auto state = app.states().get<IslandPlacementState>()) {
    const DropPlacement placement = state->placement();
    const auto displays = state->displays();
    if (const IslandDisplay* display = choose_display(displays, placement.screen_id)) {
      return {placement.screen_id, display->work, placement.edge};
    }
  }
  const DropPlacement placement;
  return {placement.screen_id, island_monitor(app).value_or(kFallbackWorkArea), placement.edge};
}

std::vector<island_heads::HeadMove> IslandHeadManager::relayout() {
  const HeadAnchor anchor = anchor_();
  std::vector<island_heads::HeadMove> moves;
  std::lock_guard lock(mutex_);
  if (heads_.empty()) return moves;
  layout_stack(heads_, anchor);
  for (const HeadEntry& head : heads_) {
    moves.push_back({head.label, head.rect.x, head.rect.y, head.rect.width, head.rect.height});
  }
  return moves;
}

std::shared_ptr<IslandHeadManager> IslandHeadManager::create(shell::Shell& app) {
  return std::make_shared<IslandHeadManager>(app, [&app] { return current_anchor(app); });
}

void IslandHeadManager::refresh_heads(std::vector<HeadSnapshot> snapshots, std::vector<RunningAgentJob> jobs) {
  if (auto live = app_.states().get<LiveAppState>()) {
    std::vector<IslandRunningAgent> running;
    for (const RunningAgentJob& job : jobs) running.push_back(to_running_agent(job));
    live->update([&](AppState& state) { state.running_agents = std::move(running); });
  }
  // The anchor may read the island window, so the whole column is laid out on the main thread.
  auto place = [weak = weak_from_this(), snapshots = std::move(snapshots)] {
    if (auto self = weak.lock()) self->place_heads(snapshots);
  };
  if (!shell::post(std::move(place))) {
    log::write_line("island_heads: run_on_main_thread failed: the main loop is not running");
  }
}

void IslandHeadManager::place_heads(const std::vector<HeadSnapshot>& snapshots) {
  const HeadAnchor anchor = anchor_();
  std::vector<const HeadSnapshot*> want;
  for (const HeadSnapshot& snapshot : snapshots) {
    if (!snapshot.prompts.empty()) want.push_back(&snapshot);
  }
  island_heads::HeadsUpdate update;
  {
    std::lock_guard lock(mutex_);
    for (auto it = heads_.begin(); it != heads_.end();) {
      if (wanted(want, it->id)) {
        ++it;
        continue;
      }
      update.close.push_back(it->label);
      it = heads_.erase(it);
      layout_stack(heads_, anchor);
    }
    for (const HeadSnapshot* snapshot : want) {
      const bool known = std::any_of(heads_.begin(), heads_.end(), [&](const HeadEntry& h) { return h.id == snapshot->id; });
      if (known) continue;
      HeadEntry entry{.id = snapshot->id, .label = island_heads::head_label(snapshot->id)};
      entry.placement = {new_head_edge(heads_, anchor), 0.5, anchor.screen_id};
      heads_.push_back(std::move(entry));
      layout_stack(heads_, anchor);
    }
    for (const HeadEntry& head : heads_) update.place.push_back({head.label, head.rect.x, head.rect.y});
  }
  for (const HeadSnapshot* snapshot : want) {
    update.states.push_back({island_heads::head_label(snapshot->id), to_json(head_state(*snapshot))});
  }
  island_heads::apply_heads(app_, update);
}

void IslandHeadManager::set_nudge(std::string text) {
  if (auto live = app_.states().get<LiveAppState>()) {
    live->update([&](AppState& state) { state.nudge = std::move(text); });
  }
}

std::vector<HeadEntry> IslandHeadManager::heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

std::optional<std::string> IslandHeadManager::id_for_label(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const HeadEntry& head : heads_) {
    if (head.label == label) return head.id;
  }
  return std::nullopt;
}

}  // namespace zanvel::island
