// The shared pin state of one sealed client: the attested key hash of each sealed host, the
// re-attestations in flight, the hosts whose server runs an image this build does not know as
// released, and the update listeners told once per process. One mutex guards it; it is never
// held across an attestation, a wait or a listener call. Safe from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/cloud/cloud_error.h"

namespace zanvel::cloud {

// One re-attestation's result, waited on by every handshake to that host meanwhile.
class AttestationCell {
 public:
  void finish(std::optional<std::string> hash);
  // Blocks until finish(); the hash, or none when the attestation failed.
  std::optional<std::string> wait();

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::optional<std::string> hash_;
};

using UpdateListener = std::function<void(const std::string& host)>;

struct PinState {
  std::mutex mutex;
  std::map<std::string, std::string> pins;
  std::map<std::string, std::shared_ptr<AttestationCell>> in_flight;
  std::set<std::string> update_required;
  bool update_notified = false;
  std::vector<UpdateListener> listeners;

  void add_update_listener(UpdateListener listener);
  void set_pin(const std::string& host, std::string hash);
  std::optional<std::string> pin(const std::string& host);
};

// An attestation's outcome: none for success.
void record_attestation_outcome(PinState& state, const std::optional<std::string>& host,
                                const std::optional<CloudError>& error);

namespace pin {
// Whether `host` (any case, IPv6 brackets allowed) had an UnreleasedDigest since it last attested.
bool requires_update(PinState& state, std::string_view host);
}  // namespace pin

}  // namespace zanvel::cloud
