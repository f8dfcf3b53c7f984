#include "core/selftest/recorder.h"

namespace zanvel::selftest {

Recorder::Recorder() : shared_(std::make_shared<Shared>()) {}

void Recorder::push(std::string_view line) const {
  std::string copy(line);
  std::lock_guard lock(shared_->mutex);
  shared_->lines.push_back(std::move(copy));
}

std::vector<std::string> Recorder::lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

}  // namespace zanvel::selftest
