#include "core/util/pkce.h"

#include "core/util/base64.h"
#include "core/util/crypto.h"

namespace zanvel::util {

std::string code_challenge(std::string_view verifier) { return util::base64_encode(util::sha256(verifier), util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded); }

Pkce pkce_from_bytes(std::string_view random) {
  std::string verifier = util::base64_encode(random, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
  std::string challenge = code_challenge(verifier);
  return {std::move(verifier), std::move(challenge)};
}

std::optional<Pkce> new_pkce() {
  auto random = util::random_bytes(32);
  if (!random) return std::nullopt;
  return pkce_from_bytes(*random);
}

}  // namespace zanvel::util
