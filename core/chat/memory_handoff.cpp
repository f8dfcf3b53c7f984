#include "core/chat/memory_handoff.h"

namespace zanvel::chat {

PassModelFactory memory_pass_models(std::shared_ptr<provider::Provider> provider) {
  return [provider = std::move(provider)] {
    return std::make_shared<MemoryPassModel>(provider);
  };
}

namespace handoff {

boost::asio::awaitable<void> learn(std::shared_ptr<MemoryStore> memory, PassModelFactory models,
                                   ChatExchange exchange) {
  co_await memory->extract_exchange(models(), std::move(exchange.user), std::move(exchange.assistant),
                                    std::move(exchange.actions));
}

boost::asio::awaitable<void> consolidate(std::shared_ptr<MemoryStore> memory, PassModelFactory models,
                                         std::string transcript) {
  co_await memory->consolidate_session(models(), std::move(transcript));
}

}  // namespace handoff
}  // namespace zanvel::chat
