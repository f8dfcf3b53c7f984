#include "core/cloud/pin_state.h"

#include "core/cloud/sealed_service.h"

namespace zanvel::cloud {

void AttestationCell::finish(std::optional<std::string> hash) {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    hash_ = std::move(hash);
  }
  done_.notify_all();
}

std::optional<std::string> AttestationCell::wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return finished_; });
  return hash_;
}

void PinState::add_update_listener(UpdateListener listener) {
  std::lock_guard lock(mutex);
  listeners.push_back(std::move(listener));
}

void PinState::set_pin(const std::string& host, std::string hash) {
  std::lock_guard lock(mutex);
  pins[host] = std::move(hash);
}

std::optional<std::string> PinState::pin(const std::string& host) {
  std::lock_guard lock(mutex);
  auto found = pins.find(host);
  if (found == pins.end()) return std::nullopt;
  return found->second;
}

void record_attestation_outcome(PinState& state, const std::optional<std::string>& host,
                                const std::optional<CloudError>& error) {
  if (!error) {
    if (!host) return;
    std::lock_guard lock(state.mutex);
    state.update_required.erase(*host);
    return;
  }
  if (error->kind() != CloudErrorKind::UnreleasedDigest) return;
  std::vector<UpdateListener> to_call;
  {
    std::lock_guard lock(state.mutex);
    if (host) state.update_required.insert(*host);
    if (!state.update_notified) {
      state.update_notified = true;
      to_call = state.listeners;
    }
  }
  for (const auto& listener : to_call) listener(host.value_or(""));
}

namespace pin {

bool requires_update(PinState& state, std::string_view host) {
  const std::string key = host_text(host);
  std::lock_guard lock(state.mutex);
  return state.update_required.contains(key);
}

}  // namespace pin
}  // namespace zanvel::cloud
