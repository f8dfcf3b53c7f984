// The secure-token service's reply: {"id_token", "refresh_token", "expires_in"}, three strings, or
// the array form in that order. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanvel::account {

struct TokenReply {
  std::string id_token;
  std::string refresh_token;
  std::string expires_in;
};

// None for a reply that breaks the form (a missing, doubled or non-text member, trailing text).
std::optional<TokenReply> parse_token_reply(std::string_view body);

// "expires_in" in seconds: trimmed decimal text; anything not a finite number above 0 gives 0.
double token_lifetime_seconds(std::string_view expires_in);

}  // namespace zanvel::account
