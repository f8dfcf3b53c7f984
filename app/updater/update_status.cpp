#include "app/updater/update_status.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace zanvel::updater_service {
namespace {

std::uint64_t percent_of(const Downloading& progress) {
  if (progress.size == 0) return 0;
  const double share =
      std::min(1.0, static_cast<double>(progress.received) / static_cast<double>(progress.size));
  return static_cast<std::uint64_t>(std::lround(std::min(100.0, share * 100.0)));
}

}  // namespace

std::string status_text(const Progress& progress) {
  if (const auto* downloading = std::get_if<Downloading>(&progress)) {
    return fmt::format("Downloading Update ({}%)\u2026", percent_of(*downloading));
  }
  return "Installing Update\u2026";
}

void set_status_text(UpdateStatus& status, const Progress& progress) {
  std::string text = status_text(progress);
  std::lock_guard lock(status.mutex);
  status.status_message = std::move(text);
  status.error_message.reset();
}

std::optional<std::string> unavailable_text(const std::expected<std::string, updater::UpdateError>& release_key) {
  if (release_key) return std::nullopt;
  const bool missing = release_key.error().kind == updater::UpdateErrorKind::MissingReleaseKey;
  return fmt::format("Updates are not available in this build: {}",
                     missing ? "it carries no release key to check releases with." : release_key.error().message());
}

std::string checked_at_text(std::chrono::system_clock::time_point checked, std::chrono::system_clock::time_point now) {
  const auto local = [](std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    return parts;
  };
  const std::tm at = local(checked);
  const std::tm today = local(now);
  const std::string time = fmt::format("at {:02}:{:02}", at.tm_hour, at.tm_min);
  if (at.tm_year == today.tm_year && at.tm_yday == today.tm_yday) return time;
  return fmt::format("on {:04}-{:02}-{:02} {}", at.tm_year + 1900, at.tm_mon + 1, at.tm_mday, time);
}

void write_check_outcome(UpdateStatus& status,
                         const std::expected<updater::UpdateCheck, updater::UpdateError>& result) {
  status.last_check = std::chrono::system_clock::now();
  if (!result) {
    status.status_message.clear();
    status.error_message = result.error().message();
    return;
  }
  status.error_message.reset();
  if (const auto* offer = std::get_if<updater::Available>(&*result)) {
    status.status_message = fmt::format("Zanvel {} is available.", offer->candidate.version.text);
    status.available = offer->candidate;
    return;
  }
  status.status_message = kUpToDateText;
  status.available.reset();
}

std::optional<updater::ReleaseCandidate> clone_available(UpdateStatus& status) {
  std::lock_guard lock(status.mutex);
  return status.available;
}

bool same_release(const updater::ReleaseCandidate& a, const updater::ReleaseCandidate& b) {
  const auto numbers = [](const updater::ReleaseCandidate& c) {
    return std::tie(c.version.major, c.version.minor, c.version.patch, c.version.revision, c.version.text,
                    c.version.pre_release, c.build);
  };
  return numbers(a) == numbers(b);
}

std::string notice_key(const updater::ReleaseCandidate& candidate) {
  return fmt::format("release:{}:{}", candidate.version.text, candidate.build);
}

}  // namespace zanvel::updater_service
