// An extension's claim on a model server running on this machine: claim, release and clear on a
// provider store, and the one model service the extension host offers (a streamed generation
// gathered into one content). Claim, release and clear hold the store's lock for their whole run;
// safe to call from any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/provider/provider_error.h"
#include "core/provider/provider_store.h"

namespace zanvel::provider::model::local_endpoint {

// The claim answers: {} on success, {"error": text} on refusal.
inline constexpr std::string_view kOwnedElsewhere = "Another extension owns the model endpoint.";
inline constexpr std::string_view kSupplyEndpoint =
    "Supply a model and HTTP loopback endpoint (and optionally a vision endpoint).";

// The chat-completions endpoint of `text` when it is plain http to localhost, 127.0.0.1 or [::1]
// without user, password, query or fragment; none otherwise.
std::optional<std::string> loopback_endpoint(std::string_view text);

// Claims (or, with arguments holding nothing but "op" and "lease", releases) the endpoint for
// the extension `caller`.
Json claim(Provider& provider, const Json& arguments, std::string_view caller);

// Drops the claim when `owner` holds it (the extension was disabled or unloaded).
void clear(Provider& provider, std::string_view owner);

}  // namespace zanvel::provider::model::local_endpoint

namespace zanvel::provider::model {

// A streamed generation with the store's current settings and a 120-second time-out, gathered
// into {"parts": [...], "role": "model"}; the first failure wins and drops the parts.
boost::asio::awaitable<std::expected<Json, ProviderError>> generate_collected(std::shared_ptr<Provider> provider,
                                                                             std::string model,
                                                                             GeminiRequest request);

}  // namespace zanvel::provider::model
