#include "core/provider/openai/backend.h"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/backend.h"
#include "core/provider/http_status.h"
#include "core/provider/openai_json.h"
#include "core/provider/openai/reply.h"
#include "core/tools/groups.h"

namespace zanvel::provider::backend_openai {
namespace {

namespace ja = json_access;

bool has_image(const Json& body) {
  const Json* messages = ja::array_member(body, "messages");
  if (messages == nullptr) return false;
  for (const auto& message : *messages) {
    const Json* content = ja::array_member(message, "content");
    if (content == nullptr) continue;
    for (const auto& item : *content) {
      const std::string* type = ja::string_member(item, "type");
      if (type != nullptr && *type == "image_url") return true;
    }
  }
  return false;
}

bool asks_for_search(const GeminiRequest& request) {
  const Json* tools = ja::array_member(request, "tools");
  if (tools == nullptr) return false;
  for (const auto& tool : *tools) {
    const Json* search = ja::member(tool, "googleSearch");
    if (search != nullptr && !search->is_null()) return true;
  }
  return false;
}

Json web_search_function() {
  const Json declaration = tools::declarations::web_search_tool();
  const std::string* description = ja::string_member(declaration, "description");
  const Json* parameters = ja::member(declaration, "parameters");
  return {{"type", "function"},
          {"function",
           {{"name", "web_search"},
            {"description", description != nullptr ? *description : ""},
            {"parameters", parameters != nullptr ? openai_translate::lowercase_schema_types(*parameters)
                                                 : Json::object()}}}};
}

std::expected<boost::urls::url, ProviderError> endpoint_for(const ResolvedSettings& settings,
                                                            const std::optional<std::string>& vision_endpoint) {
  const auto make = [](std::string_view base, std::string_view message)
      -> std::expected<boost::urls::url, ProviderError> {
    auto url = chat_completions_url(base);
    if (!url) return std::unexpected(failed(message));
    return *url;
  };
  switch (settings.backend) {
    case ProviderBackend::OpenAI:
      return make(settings.bases.openai, "Invalid OpenAI URL");
    case ProviderBackend::OpenRouter:
      return make(settings.bases.openrouter, "Invalid OpenRouter URL");
    case ProviderBackend::Custom:
      if (vision_endpoint) {
        auto url = boost::urls::parse_absolute_uri(*vision_endpoint);
        if (!url) return std::unexpected(failed("Set a valid base URL in Account settings."));
        return boost::urls::url(*url);
      }
      return make(settings.base_url, "Set a valid base URL in Account settings.");
    default:
      return std::unexpected(failed("Unsupported OpenAI backend"));
  }
}

Service service_of(ProviderBackend backend) {
  if (backend == ProviderBackend::OpenAI) return Service::OpenAI;
  if (backend == ProviderBackend::OpenRouter) return Service::OpenRouter;
  return Service::Custom;
}

}  // namespace

std::string title_of(const ResolvedSettings& settings) { return std::string(backend_title(settings.backend)); }

std::expected<PreparedChatRequest, ProviderError> prepare_request(const ResolvedSettings& settings,
                                                                  std::string_view model,
                                                                  const GeminiRequest& request, ReplyMode mode) {
  std::string mapped = resolve_model(model, settings);
  Json body = openai_translate::build_request(mapped, request, mode);
  std::optional<std::string> vision_endpoint;
  if (settings.claim && settings.claim->vision_url && has_image(body)) {
    if (settings.claim->vision_model) {
      mapped = *settings.claim->vision_model;
      body["model"] = mapped;
    }
    vision_endpoint = *settings.claim->vision_url;
  }
  if (mapped.empty()) return std::unexpected(failed("Set a model name in Account settings."));
  auto url = endpoint_for(settings, vision_endpoint);
  if (!url) return std::unexpected(url.error());
  if (settings.text_key.empty() && !is_local_http(*url)) {
    return std::unexpected(failed(fmt::format("Add your {} API key in Account settings.", title_of(settings))));
  }
  if (settings.claim) body["chat_template_kwargs"] = {{"enable_thinking", false}};
  if (settings.backend == ProviderBackend::OpenAI && asks_for_search(request)) {
    if (!body["tools"].is_array()) body["tools"] = Json::array();
    body["tools"].push_back(web_search_function());
  }
  PreparedChatRequest prepared{std::move(*url), std::nullopt, std::move(body), service_of(settings.backend)};
  if (!settings.text_key.empty()) prepared.authorization = "Bearer " + settings.text_key;
  return prepared;
}

std::expected<::zanvel::http::Request, ProviderError> build_http_request(const PreparedChatRequest& prepared,
                                                                         std::chrono::milliseconds timeout) {
  ::zanvel::http::Request request;
  request.method = "POST";
  request.url = std::string(prepared.url.buffer());
  request.timeout = timeout;
  request.body = json::write_compact(prepared.body);
  request.headers.emplace_back("Content-Type", "application/json");
  if (prepared.authorization) request.headers.emplace_back("Authorization", *prepared.authorization);
  if (prepared.service == Service::OpenRouter) {
    request.headers.emplace_back("HTTP-Referer", std::string(kPublicSiteUrl));
    request.headers.emplace_back("X-Title", "Zanvel");
  }
  return request;
}

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(
    std::chrono::milliseconds timeout, std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
    std::string model, GeminiRequest request) {
  const std::string title = title_of(settings);
  auto prepared = prepare_request(settings, model, request, ReplyMode::Whole);
  if (!prepared) co_return std::unexpected(prepared.error());
  auto http_request = build_http_request(*prepared, timeout);
  if (!http_request) co_return std::unexpected(http_request.error());
  auto response = co_await client->send(std::move(*http_request));
  if (!response) {
    const bool read_failed = response.error().kind == ::zanvel::http::HttpErrorKind::TooLarge;
    const std::string_view form = read_failed ? "{} response read failed: {}" : "{} request failed: {}";
    co_return std::unexpected(failed(fmt::format(fmt::runtime(form), title, response.error().message)));
  }
  if (auto refused = http::error_from_status(response->status, response->body, title)) {
    co_return std::unexpected(std::move(*refused));
  }
  auto reply = json::parse_sorted(response->body);
  if (!reply) co_return std::unexpected(failed(fmt::format("{} returned an unreadable reply", title)));
  co_return openai_reply::parse_reply(*reply);
}

}  // namespace zanvel::provider::backend_openai
