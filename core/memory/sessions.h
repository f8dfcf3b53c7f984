// The session summary files (one per local day in sessions/), the local date that names them,
// and the mapping of a note id to its file. Callers hold the store's state lock around the file
// work; local_date and note_path are pure. Safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::memory::passes {

// Adds "- <summary>" to the day's file under "# Sessions <date>"; false for an empty summary,
// one already in that file, a day's file that could not be read (left as it is), or a failed
// write.
bool append_session_summary(const std::filesystem::path& sessions, std::string_view summary, double time);

// The note file of an id inside the memory folder; none for an id that could leave it.
std::optional<std::filesystem::path> note_path(const std::filesystem::path& root, std::string_view id);

// "%Y-%m-%d" of the time (truncated to seconds) in the local time zone.
std::string local_date(double time);

}  // namespace zanvel::memory::passes

namespace zanvel::memory::store {

// Up to `count` lines "[<stem>] <bullet>" from the session files, newest file and bullet first.
std::vector<std::string> session_lines(const std::filesystem::path& sessions, std::size_t count);

}  // namespace zanvel::memory::store
