#include "core/memory/selftest.h"

namespace zanvel::memory::selftest {

nlohmann::json stub_reply(const nlohmann::json& actions) {
  return {{"candidates", {{{"content", {{"role", "model"}, {"parts", {{{"text", actions.dump()}}}}}}}}}};
}

boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> StubModel::generate(std::string,
                                                                                      nlohmann::json request) {
  const auto text = request.value(nlohmann::json::json_pointer("/contents/0/parts/0/text"), nlohmann::json());
  const bool shows_two = text.is_string() && text.get<std::string>().find("Inbox (2)") != std::string::npos;
  co_return stub_reply(shows_two ? actions_() : nlohmann::json::object());
}

}  // namespace zanvel::memory::selftest
