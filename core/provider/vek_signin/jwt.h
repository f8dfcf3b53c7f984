// The "exp" claim of a JSON Web Token, read without checking its signature (only to know when a
// sign-in must be renewed). Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanvel::provider {

// Seconds since 1970 of the payload's numeric "exp", or none.
std::optional<double> jwt_expiry_seconds(std::string_view token);

// Standard base64 decoding (RFC 4648 alphabet, "=" padding required); none on any bad input.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace zanvel::provider
