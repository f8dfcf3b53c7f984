// The companion app Zanvel Agents Chat: finding it on disk, its launch record, opening its window
// when its server is not running, and every exchange with its command line. Each call runs its
// own processes through the record's runner and keeps no state. Safe from any thread; the
// asynchronous calls run on the caller's executor.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/subagents/job.h"
#include "core/subagents/ports.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::subagents {
class Subagents;
}

namespace zanvel::subagents::desk_process {

// One installed-app candidate.
struct DeskInstall {
  std::filesystem::path exe;
  std::filesystem::path server_entry;
  bool run_as_node = true;
};

// The candidates in search order, under the user's home folder.
std::vector<DeskInstall> install_candidates(const std::filesystem::path& home);
// The first candidate whose program is a file and whose server entry (or its archive) is a file.
std::optional<DeskInstall> locate_app();
std::optional<DeskInstall> locate_app_under(const std::filesystem::path& home);

}  // namespace zanvel::subagents::desk_process

namespace zanvel::subagents::desk {

struct DeskProject {
  std::string title;
  std::string workspace_root;
  std::optional<std::string> favicon_path;
  std::optional<std::string> emoji;
  std::optional<std::string> monogram_text;
  std::optional<std::string> monogram_color;
};

struct ThreadOpen {
  std::string thread_id;
  std::string run_id;
  std::string error;
};

// A thread that stopped or waits for the user.
struct ThreadReading {
  std::string thread_id;
  std::string state;
  std::string text;
  std::string error;
  std::string request_id;
  std::vector<PromptQuestion> questions;
  bool approval = false;
};

struct ThreadRead {
  std::string latest_run_id;
  std::string progress;
  std::optional<ThreadReading> reading;
  bool app_closed = false;
};

inline constexpr std::string_view kNotInstalled = "Zanvel Agents Chat is not installed.";
inline constexpr std::string_view kAppClosed = "Zanvel Agents Chat closed while this was running. Open it to see the thread.";

// "~", "~/..." against the user's home folder; anything else as it stands, trimmed.
std::filesystem::path expand_home(std::string_view text);
// The installed app first, else the "deskPath" checkout; none when neither is there.
std::optional<ZanvelAgents> resolve(const settings::SettingsStore* settings);
// The registry's override, else resolve() with its settings.
std::optional<ZanvelAgents> locate(Subagents& registry);

// The command with the record's base arguments; "not installed" when it has none.
boost::asio::awaitable<DeskOutput> run(const ZanvelAgents& desk, std::chrono::nanoseconds timeout,
                                       std::vector<std::string> args);
boost::asio::awaitable<DeskOutput> run_thread_command(const ZanvelAgents& desk, std::chrono::nanoseconds timeout,
                                                      std::vector<std::string> args);
// Opens the window when the command line says no server runs, then waits for a ready provider.
boost::asio::awaitable<bool> ensure_started(const ZanvelAgents& desk);
bool launch_app(const ZanvelAgents& desk, const std::vector<std::string>& extra_args);
boost::asio::awaitable<std::vector<Json>> provider_list(const ZanvelAgents& desk);
boost::asio::awaitable<std::map<std::string, std::string>> default_models(const ZanvelAgents& desk);

boost::asio::awaitable<std::expected<std::vector<DeskProject>, std::string>> list_projects(const ZanvelAgents& desk);
boost::asio::awaitable<ThreadOpen> open_thread(const ZanvelAgents& desk, std::vector<std::string> args);
boost::asio::awaitable<ThreadRead> read_thread(const ZanvelAgents& desk, std::string thread_id);
boost::asio::awaitable<std::optional<std::vector<Json>>> read_messages(const ZanvelAgents& desk, std::string thread_id,
                                                                       std::size_t count);

// The readers of command output, apart from the commands.
std::optional<Json> parse_output(std::string_view text);
std::expected<std::vector<DeskProject>, std::string> parse_projects(const DeskOutput& output);
ThreadOpen parse_thread_open(const DeskOutput& output);
ThreadRead parse_thread_read(const DeskOutput& output);
std::optional<std::vector<Json>> parse_messages(const DeskOutput& output);
// A pending request's id, questions and approval flag.
void read_pending_request(const Json& request, ThreadReading& reading);

}  // namespace zanvel::subagents::desk

namespace zanvel::subagents::jobs {

// Records an opened thread on its job, then saves and refreshes; false for an error or no job.
bool set_thread(Subagents& registry, const std::string& id, const desk::ThreadOpen& open);

}  // namespace zanvel::subagents::jobs
