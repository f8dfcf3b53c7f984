// The dream pass: the memory's shrink and hygiene pass over core memory, notes, inbox and recent
// sessions, with its due rule, its state file and the application of the model's reply. At most
// one pass runs per store; the state lock is held only around the decision, the application and
// the flag, never across the model call. Safe from any task.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/memory/model.h"
#include "core/memory/store.h"

namespace zanvel::memory::dream {

// A pass is due when memory is worth shrinking and this long has passed since the last one.
inline constexpr double kDreamInterval = 43200;

struct Snapshot {
  std::vector<MemoryEntry> notes;  // load order: notes, people, inbox
  std::string core;
};

struct DreamInput {
  std::string text;
  std::vector<std::string> inbox_ids;  // the inbox notes shown, in order
};

// A snapshot with the running flag set, or none when a pass runs, the state file or core.md could
// not be read, or (unforced) none is due.
std::optional<Snapshot> is_dream_due(MemoryStore& store, bool force);

DreamInput build_dream_input(MemoryStore& store, const std::vector<MemoryEntry>& notes, std::string_view core);

// id [kind] (title): text, and " -> links: " with the links when there are any.
std::string note_line(const MemoryEntry& entry);

// The system text of the dream pass.
std::string dream_prompt();

// lastDreamAt of the state file; 0 when it is missing or holds no state, none when it could not
// be read (logged).
std::optional<double> read_last_dream(const std::filesystem::path& path);

// {"lastDreamAt":time} as compact JSON. A file that holds no state is kept aside first; one that
// could not be read is left as it is (logged).
void write_dream_state(const std::filesystem::path& path, double time);

// Clears the running flag.
void mark_dream_done(MemoryStore& store);

// Applies the reply to the snapshot's notes (meetings left out) and the inbox ids shown; whether
// any file changed. The caller holds the state lock.
bool apply_dream_actions(MemoryState& state, const nlohmann::json& reply, const std::vector<MemoryEntry>& notes,
                         const std::vector<std::string>& inbox_ids);

}  // namespace zanvel::memory::dream

namespace zanvel::memory::passes {

// One dream pass; true when it changed the memory. Failures are logged.
boost::asio::awaitable<bool> run_dream(MemoryStore& store, MemoryModel& model, bool force);

}  // namespace zanvel::memory::passes
