// The morning brief's saved-item recall: one memory item that has rested for two days and was
// not brought back for fourteen, preferring kind "saved", ranked by a search with yesterday's
// activity; what was brought back when is kept in .recall-state.json in the memory folder.
// Runs under the store's memory lock, which only the scheduler takes; blocks on disk.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/proactive/store.h"

namespace zanvel::proactive::recall {

struct RecallState {
  double since = 0;
  std::map<std::string, double> last;  // memory item id to when it was last brought back
};

// The object or [since, last] form; none when the text is not a recall state.
std::optional<RecallState> parse_recall_state(std::string_view text);
std::string serialize_recall_state(const RecallState& state);

struct SavedItem {
  std::string title;
  std::string text;
};

std::optional<SavedItem> pick_saved_item(ProactiveStore& store, std::string_view query, double now);

}  // namespace zanvel::proactive::recall
