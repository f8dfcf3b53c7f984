#include "core/plugins/host_services.h"

#include <fmt/format.h>

#include "core/log/log.h"

namespace zanvel::plugins {

HostResult<std::string> HostServices::capture_screen(double, double) { return std::unexpected(kNoCapture); }
HostResult<void> HostServices::settle_screen() { return std::unexpected(kNoSettle); }
HostResult<Json> HostServices::perform_input_action(const std::string&, const Json&) {
  return std::unexpected(kNoInput);
}
HostResult<ProviderInfo> HostServices::provider_info() { return std::unexpected(kNoProviderInfo); }
HostResult<Json> HostServices::generate(const Json&) { return std::unexpected(kNoGeneration); }
HostResult<void> HostServices::say(const std::string&) { return std::unexpected(kNoVoice); }
HostResult<void> HostServices::voice_status(const std::string&) { return std::unexpected(kNoVoiceStatus); }
HostResult<Json> HostServices::claim_local_endpoint(const std::string&, const Json&) {
  return std::unexpected(kNoEndpoint);
}
HostResult<Json> HostServices::run_task_op(const std::string&, const Json&) { return std::unexpected(kNoTasks); }
HostResult<Json> HostServices::hand_off(const HandoffRequest&) { return std::unexpected(kNoHandoff); }
HostResult<GatewayLease> HostServices::gateway_lease() { return std::unexpected(kNoAccount); }

void HostServices::log(std::string_view extension_id, std::string_view message) {
  log::write_line(fmt::format("extension[{}]: {}", extension_id, message));
}

}  // namespace zanvel::plugins
