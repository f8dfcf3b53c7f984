// Handing a coding job to the companion app: checks, the project folder (a new one with git when
// asked), the agent and its model, the job record, the thread and its watcher; or an unsent
// draft in the app's window. Also the direct hand-off of the island's drop chat. Every failure is
// an answer {"error": sentence}. Safe from any thread; runs on the caller's task.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/files/home_guard.h"
#include "core/subagents/registry.h"

namespace zanvel::subagents::handoff {

struct HandOffArgs {
  std::string goal;
  std::string folder;
  std::string agent;
  std::string new_project;
  std::vector<std::string> files;
  std::optional<std::string> runner;
  bool casual = false;
  bool screenshot = false;
  bool finder_selection = false;
  bool draft = false;
  // For a folder the model chose: it must lie under this guard or be a project the app lists.
  std::shared_ptr<const files::HomeGuard> folder_guard;
};

inline constexpr std::string_view kStartedMessage =
    "Running in Zanvel Agents Chat. A second Zanvel on the screen edge brings its questions and results.";
inline constexpr std::string_view kRunnerStartedMessage =
    "Running. A second Zanvel on the screen edge brings its questions and results.";
inline constexpr std::string_view kDraftMessage =
    "The draft is open in Zanvel Chat for the user to read and send. Nothing runs until they send it.";

boost::asio::awaitable<Json> hand_off(HandOffArgs args, std::shared_ptr<Subagents> registry);

// A random version-4 UUID.
std::string new_job_id();
// The goal itself up to 60 characters, else its first 57 and "…".
std::string job_title(std::string_view goal);
// "zanvel-chat://new?prompt=...&project=...&provider=..." with "&attach=" per file.
std::string draft_link(std::string_view goal, std::string_view folder, std::string_view provider,
                       const std::vector<std::string>& attachments);
// RFC 3986 percent-encoding of everything but the unreserved characters.
std::string url_encode_component(std::string_view text);

// Starts the direct hand-off in the background and tracks it.
void spawn_handoff_task(Subagents& registry, std::string text, bool casual, std::optional<std::string> project,
                        bool relayed);
boost::asio::awaitable<void> direct_hand_off(std::shared_ptr<Subagents> registry, std::string text, bool casual,
                                             std::optional<std::string> project, bool relayed);

}  // namespace zanvel::subagents::handoff
