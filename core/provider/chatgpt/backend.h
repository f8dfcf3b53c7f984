// The ChatGPT sign-in back-end: answers through the ChatGPT Responses API with the sign-in that
// vek keeps, renewing it under vek's lock when it is about to expire and writing the renewed
// tokens back for both programs. Always streams; each request is one task on the runtime, and
// concurrent renewals are kept apart by the lock.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.h"
#include "core/provider/context.h"
#include "core/provider/settings.h"
#include "core/provider/stream.h"

namespace zanvel::provider::backend_vek_chatgpt {

// Build-time configuration: the two service endpoints and the sign-in's OAuth client id.
inline constexpr std::string_view kResponsesEndpoint = "https://chatgpt.com/backend-api/codex/responses";
inline constexpr std::string_view kTokenEndpoint = "https://auth.openai.com/oauth/token";
inline constexpr std::string_view kClientId = "app_zanvelVekChatGptSignIn01";
static_assert(kClientId.size() == 28);

inline constexpr std::chrono::seconds kTokenTimeout{8};

struct Endpoints {
  std::string responses{kResponsesEndpoint};
  std::string token{kTokenEndpoint};
};

struct StreamInputs {
  std::shared_ptr<::zanvel::http::Client> client;
  ResolvedSettings settings;
  std::filesystem::path profile;
  std::string model;
  GeminiRequest request;
  std::chrono::milliseconds timeout;
  Endpoints endpoints;
};

// The task body: renews the sign-in when needed, sends the request and forwards the translated
// events. A body that ends before "response.completed" fails with
// "ChatGPT stream ended before completion.".
boost::asio::awaitable<void> run_stream(StreamInputs inputs, http::EventSender events);

}  // namespace zanvel::provider::backend_vek_chatgpt

namespace zanvel::provider::http {

// Spawns run_stream with the fixed endpoints on the context's executor; returns at once.
GenerationStream spawn_chatgpt_stream(const ProviderContext& context, ResolvedSettings settings,
                                      std::string model, GeminiRequest request, std::chrono::milliseconds timeout);

}  // namespace zanvel::provider::http
