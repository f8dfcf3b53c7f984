#include "core/chat/memory_port.h"

#include "core/provider/dispatch.h"
#include "core/provider/provider_store.h"

namespace zanvel::chat {

MemoryPassModel::MemoryPassModel(std::shared_ptr<provider::Provider> provider, std::chrono::milliseconds timeout)
    : provider_(std::move(provider)), timeout_(timeout) {}

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> MemoryPassModel::generate(std::string model,
                                                                                            nlohmann::json request) {
  if (!provider_) co_return std::unexpected(std::string("no model provider is set up"));
  auto reply = co_await provider::model::generate(timeout_, provider_, std::move(model), std::move(request));
  if (!reply) co_return std::unexpected(reply.error().message());
  co_return std::move(*reply);
}

}  // namespace zanvel::chat
