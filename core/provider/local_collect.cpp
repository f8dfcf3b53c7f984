#include "core/provider/dispatch.h"
#include "core/provider/local_endpoint.h"
#include "core/provider/model_reply.h"

namespace zanvel::provider::model {

boost::asio::awaitable<std::expected<Json, ProviderError>> generate_collected(std::shared_ptr<Provider> provider,
                                                                             std::string model,
                                                                             GeminiRequest request) {
  constexpr std::chrono::seconds kTimeLimit{120};
  http::GenerationStream stream =
      http::stream_generate(provider->snapshot(), provider->resolved_settings(), model, request, kTimeLimit);
  Json parts = Json::array();
  while (auto event = co_await http::next_event(stream)) {
    if (event->is_failure()) co_return std::unexpected(event->error());
    const Json& chunk = event->chunk();
    if (auto error = error_message(chunk, model)) co_return std::unexpected(std::move(*error));
    std::optional<Json> content = first_candidate_content(chunk);
    if (!content || !content->is_object()) continue;
    auto list = content->find("parts");
    if (list == content->end() || !list->is_array()) continue;
    for (const Json& part : *list) parts.push_back(part);
  }
  Json collected = provider::content("model", {});
  collected["parts"] = std::move(parts);
  co_return collected;
}

}  // namespace zanvel::provider::model
