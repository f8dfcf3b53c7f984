// The shared reading of a refused HTTP answer: the service's own message from a JSON error body,
// else "{title} request failed ({status})". Pure functions; safe from any thread.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "core/provider/provider_error.h"

namespace zanvel::provider {

namespace http {

// None for 200-299. Otherwise a failure with the status whose message is the body's "error"
// string, else "error"."message", else a top-level "message", else "{title} request failed ({status})";
// a blank text counts as none.
std::optional<ProviderError> error_from_status(long status, std::string_view body, std::string_view title);

}  // namespace http

// The same rule as a result: success for 200-299, else the failure.
std::expected<void, ProviderError> check_status(long status, std::string_view body, std::string_view service);

}  // namespace zanvel::provider
