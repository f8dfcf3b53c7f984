#include "app/signin/pkce.h"

#include "core/util/crypto.h"

namespace zanvel::signin {

std::string code_challenge(std::string_view verifier) { return util::base64url_no_pad(util::sha256(verifier)); }

Pkce pkce_from_bytes(std::string_view random) {
  std::string verifier = util::base64url_no_pad(random);
  std::string challenge = code_challenge(verifier);
  return {std::move(verifier), std::move(challenge)};
}

std::optional<Pkce> new_pkce() {
  auto random = util::random_bytes(32);
  if (!random) return std::nullopt;
  return pkce_from_bytes(*random);
}

}  // namespace zanvel::signin
