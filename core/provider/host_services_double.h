// The extension self-tests' stand-in for the host services: a fixed screenshot, the local model
// endpoint calls forwarded to a provider store made for the test, a gateway connection that never
// resolves, and the log lines extensions write. Safe to call from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/provider/provider_store.h"
#include "core/provider/shape.h"

namespace zanvel::provider {

struct GatewayConnection {
  std::string base_url;
  std::string token;
};

class HostServicesDouble {
 public:
  explicit HostServicesDouble(std::shared_ptr<Provider> provider) : provider_(std::move(provider)) {}

  // The four bytes FF D8 FF D9: a JPEG holding only its start and end markers.
  std::string screenshot() const;
  Json claim_provider_endpoint(std::string_view extension_id, const Json& request);
  void clear_provider_endpoint(std::string_view extension_id);
  // An https address under the reserved domain "invalid" and the token "harness-opaque-marker".
  GatewayConnection gateway_connection() const;
  void log(std::string_view text);
  // A copy of the collected lines, oldest first.
  std::vector<std::string> log_lines() const;

 private:
  std::shared_ptr<Provider> provider_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace zanvel::provider
