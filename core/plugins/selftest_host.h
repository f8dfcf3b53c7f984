// The host services of the extension self-tests: a fixed screenshot, the local model endpoint
// claimed on and cleared from a provider made for the test, a gateway that never resolves, and
// the delivered notes kept in `notes`. Safe to call from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/plugins/host_services.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::plugins {

class SelftestHost final : public HostServices {
 public:
  explicit SelftestHost(std::shared_ptr<provider::Provider> provider) : provider_(std::move(provider)) {}

  // The four bytes FF D8 FF D9: a JPEG holding only its start and end markers.
  HostResult<std::string> capture_screen(double max_width, double quality) override;
  HostResult<Json> claim_local_endpoint(const std::string& owner, const Json& arguments) override;
  void release_local_endpoint(const std::string& owner) override;
  // An https address under the reserved domain "invalid" and the token "harness-opaque-marker".
  HostResult<GatewayLease> gateway_lease() override;
  void note(const std::string& text) override;

  std::mutex mutex;
  std::vector<std::string> notes;  // guarded by `mutex`

 private:
  std::shared_ptr<provider::Provider> provider_;
};

}  // namespace zanvel::plugins
