#include "core/proactive/provider_model.h"

#include "core/memory/model.h"
#include "core/provider/dispatch.h"
#include "core/provider/model_reply.h"

namespace zanvel::proactive {
namespace {

// The fast model's id; the provider sends the user's back-end its own model for it.
constexpr std::string_view kFastModel = "gemini-3.5-flash-lite";

}  // namespace

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> ProviderModel::generate(ModelRequest request) {
  nlohmann::json body = memory::model::build_request(request.system, request.user);
  body["generationConfig"]["temperature"] = request.temperature;
  std::string model(kFastModel);
  auto reply = co_await provider::model::generate(request.timeout, provider_, std::move(model), std::move(body));
  if (!reply) co_return std::unexpected(reply.error().message());
  const std::string text = provider::model::content_text(provider::model::first_candidate_content(*reply));
  auto object = provider::model::parse_json_reply(text);
  if (!object) co_return std::unexpected(std::string("the reply is not JSON"));
  co_return std::move(*object);
}

}  // namespace zanvel::proactive
