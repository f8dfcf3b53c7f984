// The proactive model port over the user's model provider: the fast model of the back-end the
// user chose, a JSON reply asked for. Keeps only a shared handle; safe from any task.
#pragma once

#include <memory>

#include "core/proactive/ports.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::proactive {

class ProviderModel final : public ProactiveModel {
 public:
  explicit ProviderModel(std::shared_ptr<provider::Provider> provider) : provider_(std::move(provider)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> generate(ModelRequest request) override;

 private:
  std::shared_ptr<provider::Provider> provider_;
};

}  // namespace zanvel::proactive
