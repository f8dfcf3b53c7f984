#include "core/screen/lessons/provider_draw_model.h"

#include <nlohmann/json.hpp>

#include "core/provider/dispatch.h"
#include "core/provider/model_reply.h"

namespace zanvel::screen::lessons {

ProviderDrawModel::ProviderDrawModel(std::shared_ptr<provider::Provider> provider, std::chrono::milliseconds timeout)
    : provider_(std::move(provider)), timeout_(timeout) {}

boost::asio::awaitable<std::expected<void, std::string>> ProviderDrawModel::stream_program(
    std::string instruction, std::string request, std::string image_base64, ChunkCallback on_chunk) {
  using Json = nlohmann::json;
  Json body = {
      {"systemInstruction", {{"parts", Json::array({{{"text", instruction}}})}}},
      {"contents",
       Json::array({{{"role", "user"},
                     {"parts", Json::array({{{"text", request}},
                                            {{"inlineData", {{"mimeType", "image/jpeg"}, {"data", image_base64}}}}})}}})},
  };
  auto reply = co_await provider::model::generate(timeout_, provider_, std::string(kModel), std::move(body));
  if (!reply) co_return std::unexpected(reply.error().message());
  if (auto failed = provider::model::error_message(*reply, "draw model")) co_return std::unexpected(failed->message());
  const std::string text = provider::model::content_text(provider::model::first_candidate_content(*reply));
  if (!text.empty()) on_chunk(text);
  co_return std::expected<void, std::string>{};
}

}  // namespace zanvel::screen::lessons
