// The services the connection tools hand their calls to: calendar, GitHub, the agent bridge and
// the sub-agent service with the companion app Zanvel Agents Chat, plus the opener of links.
// Each is an interface that the subsystem owning it implements; every method may be called from
// any thread of the runtime, concurrently.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/files/home_guard.h"

namespace zanvel::connections {

using Json = nlohmann::json;

class CalendarService {
 public:
  virtual ~CalendarService() = default;
  // calendar_day: opens one day in the browser without waiting on anything.
  virtual Json open_day(const Json& args) = 0;
  // calendar_event.
  virtual boost::asio::awaitable<Json> create_event(Json args) = 0;
  // calendar_find, calendar_change, calendar_delete, calendar_connect.
  virtual boost::asio::awaitable<Json> mutate(std::string tool, Json args) = 0;
};

class GitHubService {
 public:
  virtual ~GitHubService() = default;
  virtual boost::asio::awaitable<Json> call(std::string tool, Json args) = 0;
};

class AgentBridge {
 public:
  virtual ~AgentBridge() = default;
  // Nothing for a name the bridge does not own.
  virtual boost::asio::awaitable<std::optional<Json>> run(std::string tool, Json args) = 0;
};

// Thread id to link, filled by thread listings. Safe from any thread; each call takes the lock
// for one insert or one lookup.
class ThreadLinkTable {
 public:
  void remember(const std::string& thread_id, const std::string& link);
  std::optional<std::string> find(const std::string& thread_id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> links_;
};

// How to run the companion app's command line.
struct AgentsLaunch {
  std::string program;
  std::vector<std::string> base_args;
};

struct CommandOutput {
  std::string standard_output;
  std::string standard_error;
  int exit_code = -1;
  bool success = false;
};

struct ProjectRecord {
  std::string name;
  std::string folder;
};

struct HandOffRequest {
  std::string goal;
  std::string folder;
  std::string agent;
  std::string new_project;
  std::vector<std::string> files;  // already checked by the home-folder guard
  bool casual = false;
  bool screenshot = false;
  bool file_manager_selection = false;
  bool draft = false;
};

class SubagentService {
 public:
  virtual ~SubagentService() = default;
  virtual ThreadLinkTable& thread_links() = 0;
  // The companion app's launch record, or none when it is not installed.
  virtual std::optional<AgentsLaunch> locate_desk() = 0;
  // Runs the command line with its base arguments, "thread" and `args`.
  virtual boost::asio::awaitable<CommandOutput> run_thread_command(
      std::chrono::seconds limit, AgentsLaunch launch, std::vector<std::string> args) = 0;
  // True when the companion app itself is installed.
  virtual bool app_installed() = 0;
  // Most recently used first, or the failure message.
  virtual boost::asio::awaitable<std::expected<std::vector<ProjectRecord>, std::string>>
  list_projects() = 0;
  virtual boost::asio::awaitable<Json> hand_off(HandOffRequest request) = 0;
  // The operation runner: a request object with "op".
  virtual boost::asio::awaitable<Json> serve(Json request) = 0;
};

// Hands a link to the desktop's registered handler, by argument list and never through a shell.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // The handler's exit code, or the system error when it could not be started or waited for.
  virtual std::expected<int, std::string> open(const std::string& link) = 0;
};

// xdg-open started directly with the link as its one argument.
std::shared_ptr<LinkOpener> desktop_link_opener();

// What the caller connected; an absent service makes its tools answer nothing.
struct ConnectionServices {
  std::shared_ptr<CalendarService> calendar;
  std::shared_ptr<GitHubService> github;
  std::shared_ptr<AgentBridge> bridge;
  std::shared_ptr<SubagentService> subagents;  // only when sub-agents are set up
  std::shared_ptr<LinkOpener> opener;          // the desktop's opener when empty
  // The guard for handed-off files; the user's home folder when empty.
  std::shared_ptr<const files::HomeGuard> file_guard;
};

}  // namespace zanvel::connections
