#include "core/plugins/selftest_host.h"

#include "core/plugins/core_services.h"
#include "core/provider/local_endpoint.h"

namespace zanvel::plugins {

HostResult<std::string> SelftestHost::capture_screen(double, double) { return std::string("\xFF\xD8\xFF\xD9", 4); }

HostResult<Json> SelftestHost::claim_local_endpoint(const std::string& owner, const Json& arguments) {
  return provider::model::local_endpoint::claim(*provider_, arguments, owner);
}

void SelftestHost::release_local_endpoint(const std::string& owner) {
  core_services::clear_provider_endpoint(*provider_, owner);
}

HostResult<GatewayLease> SelftestHost::gateway_lease() {
  return GatewayLease{"https://gateway.harness.invalid", "harness-opaque-marker"};
}

void SelftestHost::note(const std::string& text) {
  std::lock_guard lock(mutex);
  notes.push_back(text);
}

}  // namespace zanvel::plugins
