#include "core/connections/recording_opener.h"

namespace zanvel::connections {

std::expected<int, std::string> RecordingOpener::open(const std::string& link) {
  const std::lock_guard lock(mutex_);
  links_.push_back(link);
  if (refusal_) return std::unexpected(*refusal_);
  return 0;
}

std::vector<std::string> RecordingOpener::links() const {
  const std::lock_guard lock(mutex_);
  return links_;
}

std::optional<std::string> RecordingOpener::last() const {
  const std::lock_guard lock(mutex_);
  if (links_.empty()) return std::nullopt;
  return links_.back();
}

void RecordingOpener::clear() {
  const std::lock_guard lock(mutex_);
  links_.clear();
}

void RecordingOpener::refuse_with(std::optional<std::string> reason) {
  const std::lock_guard lock(mutex_);
  refusal_ = std::move(reason);
}

}  // namespace zanvel::connections
