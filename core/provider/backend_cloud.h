// The product's cloud gateway back-end: the Gemini-shaped request wrapped in an envelope that
// names the model, sent through the account service's gateway connection as operation "generate".
// Calls are independent and may run at once on the runtime.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/provider/account_port.h"
#include "core/provider/provider_error.h"
#include "core/provider/stream.h"

namespace zanvel::provider {

// The account service, or the account failure "Sign in to Zanvel first".
std::expected<std::shared_ptr<AccountService>, ProviderError> require_signed_in(
    const std::shared_ptr<AccountService>& account);

namespace backend_cloud {

inline constexpr std::string_view kTitle = "Zanvel gateway";
inline constexpr std::string_view kOperation = "generate";

// {"body": request, "model": model} and, for streams, "stream": true; compact, keys in order.
enum class Envelope { OneShot, Streamed };
std::string envelope(std::string_view model, const GeminiRequest& request, Envelope kind);

// The whole reply of the gateway parsed as JSON and returned unchanged.
// A failure while nobody is signed in is `no_model` (the ways to a model this build offers).
boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(std::chrono::milliseconds timeout,
                                                                          std::shared_ptr<AccountService> account,
                                                                          std::string model, GeminiRequest body,
                                                                          std::string no_model = "Sign in to Zanvel first");

// Every "data:" JSON line of the gateway's stream becomes one chunk event; a failure while nobody
// is signed in is `no_model`.
boost::asio::awaitable<void> stream_task(std::shared_ptr<AccountService> account, std::string model,
                                         GeminiRequest body, std::chrono::milliseconds timeout,
                                         http::EventSender events, std::string no_model = "Sign in to Zanvel first");

}  // namespace backend_cloud
}  // namespace zanvel::provider
