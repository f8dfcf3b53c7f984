#include "app/updater/update_status.h"

#include <algorithm>
#include <cmath>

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

void write_check_outcome(UpdateStatus& status,
                         const std::expected<updater::UpdateCheck, updater::UpdateError>& result) {
  status.last_check = "just now";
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
