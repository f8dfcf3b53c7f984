// The Gemini API back-end: the request goes out unchanged (it is already Gemini-shaped) and the
// reply or the streamed chunks come back as the service sent them. Calls are independent and may
// run at once on the runtime, sharing only the HTTP client.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.h"
#include "core/provider/provider_error.h"
#include "core/provider/settings.h"
#include "core/provider/stream.h"

namespace zanvel::provider::backend_gemini {

inline constexpr std::string_view kTitle = "Gemini";
inline constexpr std::string_view kOneShotMethod = "generateContent";
inline constexpr std::string_view kStreamMethod = "streamGenerateContent?alt=sse";

// POST {base without trailing "/"}/v1beta/models/{mapped model}:{method} with "x-goog-api-key".
std::expected<::zanvel::http::Request, ProviderError> build_request(const ResolvedSettings& settings,
                                                                    std::string_view model,
                                                                    const GeminiRequest& body,
                                                                    std::string_view method,
                                                                    std::chrono::milliseconds timeout);

// generateContent: the reply as the service sent it, or a failure.
boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(
    std::chrono::milliseconds timeout, std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
    std::string model, GeminiRequest body);

// streamGenerateContent: every "data:" JSON line becomes one chunk event; a failure is the last
// event. Returns when done or when the reader has gone.
boost::asio::awaitable<void> stream_task(std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
                                         std::string model, GeminiRequest body, std::chrono::milliseconds timeout,
                                         http::EventSender events);

}  // namespace zanvel::provider::backend_gemini
