// Lists of released image digests: the built-in ones and the signed lists downloaded beside
// them, whose Ed25519 signature by the release key widens the accepted set. Pure.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zanvel::cloud::fetch {

// Lines ("\n" or "\r\n") that start with "sha256:" and are exactly 71 characters.
std::set<std::string> parse_digest_list(std::string_view text);

// The DER of a PEM text, or none.
std::optional<std::string> pem_to_der(std::string_view pem);

// The listed digests when `signature` (standard base64) signs "zanvel-released:" + list name +
// "\n" + document with the release key (a PEM public key); else none.
std::optional<std::set<std::string>> verify_release_signature(std::string_view document, std::string_view signature,
                                                              std::string_view list_name,
                                                              std::string_view release_key_pem);

}  // namespace zanvel::cloud::fetch
