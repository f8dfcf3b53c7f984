// The account id behind the bearer text: the test identity "test:<id>[:<e-mail>]", else the
// "user_id" (or "sub") claim of a JSON Web Token, read without checking its signature. Pure.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/cloud_context/cloud_context_error.h"

namespace zanvel::cloud_context {

std::expected<std::string, CloudContextError> account_id_from_token(std::string_view token);

}  // namespace zanvel::cloud_context
