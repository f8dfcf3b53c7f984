#include "core/memory/model.h"

#include "core/files/unicode_text.h"
#include "core/provider/dispatch.h"
#include "core/provider/model_reply.h"
#include "core/provider/provider_store.h"

namespace zanvel::memory {

VertexModel::VertexModel(std::shared_ptr<provider::Provider> provider, std::chrono::milliseconds timeout)
    : provider_(std::move(provider)), timeout_(timeout) {}

boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> VertexModel::generate(std::string model,
                                                                                        nlohmann::json request) {
  if (!provider_) co_return std::unexpected(MemoryError::model("no model provider is set up"));
  auto reply = co_await provider::model::generate(timeout_, provider_, std::move(model), std::move(request));
  if (!reply) co_return std::unexpected(MemoryError::model(reply.error().message()));
  co_return std::move(*reply);
}

std::string VertexModel::model_asked(std::string_view requested) const {
  if (!provider_) return std::string(requested);
  return provider::resolve_model(requested, provider_->resolved_settings());
}

}  // namespace zanvel::memory

namespace zanvel::memory::model {

nlohmann::json build_request(std::string_view system, std::string_view user) {
  return {{"systemInstruction", {{"parts", {{{"text", system}}}}}},
          {"contents", nlohmann::json::array({{{"role", "user"}, {"parts", {{{"text", user}}}}}})},
          {"generationConfig", {{"responseMimeType", "application/json"}}}};
}

std::expected<nlohmann::json, MemoryError> parse_reply(std::string_view model, const nlohmann::json& reply) {
  if (reply.is_object()) {
    const auto error = reply.find("error");
    if (error != reply.end() && error->is_object()) {
      const auto message = error->find("message");
      const std::string text = message != error->end() && message->is_string() ? message->get<std::string>()
                                                                                : "unknown error";
      return std::unexpected(MemoryError::model(std::string(model) + ": " + text));
    }
  }
  const std::string text = provider::model::content_text(provider::model::first_candidate_content(reply));
  if (auto object = provider::model::parse_json_reply(text); object && object->is_object()) return std::move(*object);
  return std::unexpected(MemoryError::invalid_json(model, files::count_chars(text)));
}

}  // namespace zanvel::memory::model
