#include "core/meeting/desktop_ports.h"

namespace zanvel::meeting {

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> ProviderNotesModel::complete_json(
    std::string system, std::string user, std::chrono::seconds limit, float temperature) {
  proactive::ModelRequest request{std::move(system), std::move(user), limit, temperature};
  co_return co_await model_->generate(std::move(request));
}

}  // namespace zanvel::meeting
