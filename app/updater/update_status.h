// What the dashboard shows about updates: one record per process behind a mutex of its own,
// written by the updater service, the install road and the dashboard's update commands. Every
// writer takes the mutex only to change members; none holds it across a request or a file read.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/updater/artifact.h"
#include "core/updater/check.h"

namespace zanvel::updater_service {

struct UpdateStatus {
  std::mutex mutex;
  std::string status_message;
  // When the last check of this process finished.
  std::optional<std::chrono::system_clock::time_point> last_check;
  // Why this build checks for no release at all; none when it can.
  std::optional<std::string> unavailable;
  std::optional<std::string> error_message;
  // The newest release known to be newer than the running build.
  std::optional<updater::ReleaseCandidate> available;
  // "release:<version>:<build>" of the last release announced on the island.
  std::optional<std::string> last_notice;
  bool checking = false;
};

inline constexpr std::string_view kUpToDateText = "You're running the latest release of Zanvel.";

// "Updates are not available in this build: <why>" without a usable release key; none with one.
std::optional<std::string> unavailable_text(const std::expected<std::string, updater::UpdateError>& release_key);

// The last check's time as the page says it after "Last checked ": "at 14:05" on the local day
// of `now`, else "on 2026-12-28 at 14:05".
std::string checked_at_text(std::chrono::system_clock::time_point checked, std::chrono::system_clock::time_point now);

// A finished check into the record, the caller holding its mutex: the time, then the error
// (status emptied, a held offer kept), the offer, or the up-to-date text.
void write_check_outcome(UpdateStatus& status,
                         const std::expected<updater::UpdateCheck, updater::UpdateError>& result);

struct Downloading {
  std::uint64_t received = 0;
  std::uint64_t size = 0;
};
struct Installing {};
using Progress = std::variant<Downloading, Installing>;

// "Downloading Update (38%)…" or "Installing Update…".
std::string status_text(const Progress& progress);

// Puts the progress text into status_message and clears error_message.
void set_status_text(UpdateStatus& status, const Progress& progress);

// A copy of `available`, taken under the lock.
std::optional<updater::ReleaseCandidate> clone_available(UpdateStatus& status);

// Equal version numbers, texts, pre-release parts and build numbers.
bool same_release(const updater::ReleaseCandidate& a, const updater::ReleaseCandidate& b);

// "release:<version>:<build>".
std::string notice_key(const updater::ReleaseCandidate& candidate);

}  // namespace zanvel::updater_service
