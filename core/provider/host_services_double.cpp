#include "core/provider/host_services_double.h"

#include "core/provider/local_endpoint.h"

namespace zanvel::provider {

std::string HostServicesDouble::screenshot() const { return std::string("\xFF\xD8\xFF\xD9", 4); }

Json HostServicesDouble::claim_provider_endpoint(std::string_view extension_id, const Json& request) {
  return model::local_endpoint::claim(*provider_, request, extension_id);
}

void HostServicesDouble::clear_provider_endpoint(std::string_view extension_id) {
  model::local_endpoint::clear(*provider_, extension_id);
}

GatewayConnection HostServicesDouble::gateway_connection() const {
  return GatewayConnection{"https://gateway.harness.invalid", "harness-opaque-marker"};
}

void HostServicesDouble::log(std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(text);
}

std::vector<std::string> HostServicesDouble::log_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace zanvel::provider
