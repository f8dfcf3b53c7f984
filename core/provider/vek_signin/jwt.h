// The "exp" claim of a JSON Web Token, read without checking its signature (only to know when a
// sign-in must be renewed). Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanvel::provider {

// Seconds since 1970 of the payload's numeric "exp", or none.
std::optional<double> jwt_expiry_seconds(std::string_view token);

}  // namespace zanvel::provider
