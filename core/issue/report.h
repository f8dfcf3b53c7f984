// report_issue: files a problem report about Zanvel as an issue of its repository through gh,
// after the confirmer (the user) has seen the repository, the title and the exact body. The body
// holds the description, the version and OS, and the redacted tail of the log.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/release/version.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::issue {

// The setting that holds the web address of the repository reports go to.
inline constexpr std::string_view kRepositorySetting = "issueRepositoryURL";
inline constexpr std::chrono::seconds kGhLimit{30};

// What the user is asked to approve.
struct IssueDraft {
  std::string repository;
  std::string title;
  std::string body;
};

// True when the user approved the draft.
using Confirmer = std::function<boost::asio::awaitable<bool>(IssueDraft)>;

struct GhOutput {
  std::string standard_output;
  std::string standard_error;
  // The exit code; 124 after the time limit, 127 when gh was not found, 1 when it did not start.
  int status = 0;
};

// Runs gh with the arguments (without the program name).
using GhRunner = std::function<boost::asio::awaitable<GhOutput>(std::vector<std::string>)>;

// "linux (x86_64)" from the build target.
std::string build_os();

struct IssueReporter {
  std::string repository = std::string(release::kDefaultIssueRepository);
  std::filesystem::path log_path;
  // Absent: every report is declined.
  Confirmer confirmer;
  GhRunner gh;
  std::string version;
  std::string os = build_os();
};

// "owner/name" of a repository's web address (a trailing ".git" dropped); the default repository
// when the address does not parse, lacks either segment or names characters GitHub does not use.
std::string repo_from_url(std::string_view address);

// A fence of backticks longer than any run of them in `text`, three at least.
std::string code_fence(std::string_view text);

// The issue body: description, environment block and, when there is a tail, the log block.
std::string issue_body(std::string_view description, std::string_view version, std::string_view os,
                       std::string_view tail);

// The label list of a comma-separated text: trimmed pieces, empty ones dropped.
std::vector<std::string> split_labels(std::string_view labels);

// This program's reporter at `home`: the repository of the setting (the default one when it is
// absent or `settings` is null), zanvel.log of `home`, this build's version, gh on PATH and
// `confirmer`.
IssueReporter home_reporter(const std::filesystem::path& home, const settings::SettingsStore* settings,
                            Confirmer confirmer);

boost::asio::awaitable<nlohmann::json> report(const IssueReporter& reporter, std::string title,
                                              std::string description, std::string labels);

// gh on PATH within 30 seconds.
boost::asio::awaitable<GhOutput> run_gh(std::vector<std::string> arguments);

}  // namespace zanvel::issue
