// The single entry through which the system sends one model request to the back-end the user
// chose, one-shot or streamed. Each call takes its own snapshot of the store, so settings changed
// while a request runs do not affect it. Calls may run at once from any task of the runtime.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/provider/context.h"
#include "core/provider/provider_error.h"
#include "core/provider/settings.h"
#include "core/provider/stream.h"

namespace zanvel::provider {

class Provider;

namespace dispatch {

// The model id is exactly "gemini-3.1-flash-image", or "tools" holds an object whose
// "computerUse" is present and not null.
bool needs_gemini_only_feature(std::string_view model, const GeminiRequest& request);

// The back-end that serves the request after the local-mode and Gemini-only rules, or their
// failure: "This feature is not available in local mode." or "This feature requires Zanvel Cloud
// or a Gemini API key in Account settings.".
std::expected<ProviderBackend, ProviderError> route(const ResolvedSettings& settings, std::string_view model,
                                                    const GeminiRequest& request);

// One request, one reply (or failure).
boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> send(std::chrono::milliseconds timeout,
                                                                      ProviderContext context,
                                                                      ResolvedSettings settings, std::string model,
                                                                      GeminiRequest request);

// Reads a stream to its end and joins it into one reply: a text part is appended to a last
// collected text part, other parts are kept as they come, the last "usageMetadata" wins; the first
// failure event is the result.
boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> gather(http::GenerationStream stream);

}  // namespace dispatch

// dispatch::send with the store's snapshot and settings at the moment of the call.
boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(std::chrono::milliseconds timeout,
                                                                          std::shared_ptr<Provider> provider,
                                                                          std::string model, GeminiRequest request);

namespace model {

// The entry model callers use; forwards to provider::generate.
boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(std::chrono::milliseconds timeout,
                                                                          std::shared_ptr<Provider> provider,
                                                                          std::string model, GeminiRequest request);

}  // namespace model

namespace http {

// Starts one streamed generation and returns at once; every refusal comes back as a failed
// stream. Call from a task of the runtime.
GenerationStream stream_generate(const ProviderContext& context, const ResolvedSettings& settings,
                                 std::string_view model, const GeminiRequest& body,
                                 std::chrono::milliseconds timeout);

}  // namespace http
}  // namespace zanvel::provider
