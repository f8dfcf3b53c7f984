// The OpenAI-compatible back-end (openai, openrouter, custom and the local model endpoint):
// preparing one chat-completions request from a Gemini-shaped request, the HTTP request for it,
// and the one-shot exchange. Calls are independent and may run at once, sharing only the client.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>

#include "core/http/client.h"
#include "core/provider/openai/translate.h"
#include "core/provider/provider_error.h"
#include "core/provider/settings.h"

namespace zanvel::provider::backend_openai {

// The address sent in OpenRouter's "HTTP-Referer".
inline constexpr std::string_view kPublicSiteUrl = "https://zanvel.app";

enum class Service { OpenAI, OpenRouter, Custom };

struct PreparedChatRequest {
  boost::urls::url url;
  std::optional<std::string> authorization;  // "Bearer " + key
  Json body;
  Service service = Service::Custom;
};

// "OpenAI", "OpenRouter" or "Custom API" for the back-end of `settings`.
std::string title_of(const ResolvedSettings& settings);

std::expected<PreparedChatRequest, ProviderError> prepare_request(const ResolvedSettings& settings,
                                                                  std::string_view model,
                                                                  const GeminiRequest& request, ReplyMode mode);

// POST with the JSON body, the caller's time-out over the whole exchange, and the headers.
std::expected<::zanvel::http::Request, ProviderError> build_http_request(const PreparedChatRequest& prepared,
                                                                         std::chrono::milliseconds timeout);

// One request, one reply: "{title} request failed: {error}", "{title} response read failed:
// {error}", the service's status failure, "{title} returned an unreadable reply", or the reply's
// own failure.
boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(
    std::chrono::milliseconds timeout, std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
    std::string model, GeminiRequest request);

}  // namespace zanvel::provider::backend_openai
