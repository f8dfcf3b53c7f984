// One attestation run of a sealed service: the attestation request with a fresh nonce (its TLS
// key captured), the attestation keys, the token check, and a second check with the signed list
// of released digests when the first finds the image unreleased. Every step opens its own client
// on `executor`; nothing is retried and nothing shared is touched: the caller pins and records.
// The arguments must outlive the run.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_error.h"
#include "core/cloud/sealed_service.h"
#include "core/cloud/trust_anchors.h"
#include "core/http/client.h"

namespace zanvel::cloud {

namespace asio = boost::asio;

// What a passed attestation proved.
struct AttestedServer {
  std::string image_digest;
  std::optional<std::string> server_key;    // DER of the reply's "publicKey"
  std::optional<std::string> tls_key_hash;  // none for plain-http test services
};

namespace fetch {

// 32 random bytes, base64url without padding (43 characters).
std::expected<std::string, CloudError> random_nonce();

// base + ("/" unless there) + "v1/attest?nonce=" + nonce.
std::string attestation_address(const boost::urls::url_view_base& base, std::string_view nonce);

// The signed list's name: its last path segment without ".txt" (empty when it has none).
std::string list_name(const boost::urls::url_view_base& list);

asio::awaitable<std::expected<AttestedServer, CloudError>> attest_service(
    asio::any_io_executor executor, const std::optional<boost::urls::url>& key_set_address,
    const SealedService& service, const TrustAnchors& roots);

// The JSON object at `address`; Http, JwksHttpStatus or InvalidJwksResponse.
asio::awaitable<std::expected<nlohmann::ordered_json, CloudError>> get_attestation_keys(
    const http::Client& client, const std::shared_ptr<const http::TlsSetup>& tls, const boost::urls::url& address);

// The body of a 200 reply, or none on any failure.
asio::awaitable<std::optional<std::string>> fetch_bytes(const http::Client& client,
                                                        const std::shared_ptr<const http::TlsSetup>& tls,
                                                        const boost::urls::url& address);

}  // namespace fetch
}  // namespace zanvel::cloud
