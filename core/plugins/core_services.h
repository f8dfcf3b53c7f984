// The host services bound to the system's own services: screen capture and settle, desktop
// input, the model provider (readiness, generation, the local model endpoint), the account's
// gateway lease, the sub-agent desk's task operations and hand-offs, and three text sinks;
// whatever is absent answers with the default. Made inside a runtime, whose handle it
// keeps; the waiting operations block the calling thread, which must not be one of that
// runtime's. Safe to call concurrently from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/plugins/host_services.h"
#include "core/provider/settings.h"
#include "core/runtime/task.h"

namespace zanvel::account {
class AccountService;
}
namespace zanvel::desktop {
class PointerPort;
}
namespace zanvel::provider {
class Provider;
}
namespace zanvel::runtime {
class Runtime;
}
namespace zanvel::screen {
class ScreenService;
}
namespace zanvel::settings {
class SettingsStore;
}
namespace zanvel::subagents {
class Subagents;
}

namespace zanvel::plugins {

using TextSink = std::function<void(const std::string&)>;

namespace core_services {

// A copy of the provider's local model endpoint, taken under its lock; none when unset.
std::optional<provider::LocalEndpointClaim> local_endpoint(provider::Provider& provider);
// Removes the endpoint when `owner` holds it.
void clear_provider_endpoint(provider::Provider& provider, const std::string& owner);

// The screenshot width and JPEG quality percent an extension's numbers ask for.
std::uint32_t capture_width(double max_width);
std::uint8_t capture_quality(double quality);

// The desk request of a task op: a copy of an object with "op" set to `op`; any other value as it is.
Json task_request(const std::string& op, const Json& arguments);

}  // namespace core_services

struct CoreServiceParts {
  std::shared_ptr<screen::ScreenService> screen = {};
  std::shared_ptr<desktop::PointerPort> pointer = {};
  std::shared_ptr<provider::Provider> provider = {};
  std::shared_ptr<account::AccountService> account = {};
  // Where "gatewayURL" is read.
  std::shared_ptr<settings::SettingsStore> account_settings = {};
  TextSink speech = {};
  TextSink voice_status = {};
  TextSink notes = {};
  std::shared_ptr<subagents::Subagents> desk = {};
};

class CoreServices final : public HostServices {
 public:
  CoreServices(zanvel::runtime::Runtime& runtime, CoreServiceParts parts);

  HostResult<std::string> capture_screen(double max_width, double quality) override;
  HostResult<void> settle_screen() override;
  HostResult<Json> perform_input_action(const std::string& name, const Json& arguments) override;
  HostResult<ProviderInfo> provider_info() override;
  HostResult<Json> generate(const Json& request) override;
  void cancel_generation() override;
  HostResult<void> say(const std::string& text) override;
  HostResult<void> voice_status(const std::string& text) override;
  HostResult<Json> claim_local_endpoint(const std::string& owner, const Json& arguments) override;
  void release_local_endpoint(const std::string& owner) override;
  HostResult<Json> run_task_op(const std::string& op, const Json& arguments) override;
  HostResult<Json> hand_off(const HandoffRequest& request) override;
  HostResult<GatewayLease> gateway_lease() override;
  void note(const std::string& text) override;

 private:
  zanvel::runtime::Runtime& runtime_;
  CoreServiceParts parts_;
  using GenerationTask = zanvel::runtime::TaskHandle<std::expected<Json, std::string>>;
  std::mutex generation_mutex_;
  std::shared_ptr<GenerationTask> generation_;  // the latest running generation
};

}  // namespace zanvel::plugins
