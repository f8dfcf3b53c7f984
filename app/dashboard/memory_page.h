// The memory page: core memory, the notes that match the search text and the latest memory
// commits, and the commands that edit a note, delete it, save core memory, open the folder and
// run the dream pass. Everything goes through the one memory store of the home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/inputs.h"
#include "app/dashboard/dashboard_state.h"

namespace zanvel::dashboard {

// The file of a note id "notes|people|inbox/<name>.md" with one plain name; none for any other.
std::optional<std::filesystem::path> note_file(const std::filesystem::path& memory_root, std::string_view id);

// MemoryView {core, items (at most 100, best first), commits (at most 8, newest first)}.
nlohmann::ordered_json memory_view(const DashboardState& dash, std::string_view query);

// Replaces the body of the note (kind, title and links kept) and commits; an id or text that
// does not do changes nothing.
nlohmann::ordered_json update_note(const DashboardState& dash, std::string_view id, std::string_view text,
                                   std::string_view query);

// Removes the note's file and commits when there was one.
nlohmann::ordered_json delete_note(const DashboardState& dash, std::string_view id, std::string_view query);

// Saves core memory (redacted, cut to 2000 characters) and commits when it changed.
nlohmann::ordered_json save_core(const DashboardState& dash, std::string_view core, std::string_view query);

// One forced dream pass; true when it changed memory, false otherwise or while one runs.
boost::asio::awaitable<commands::CommandResult> dream(std::shared_ptr<DashboardState> dash);

}  // namespace zanvel::dashboard
