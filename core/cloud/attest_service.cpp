#include "core/cloud/attest_service.h"

#include "core/cloud/attestation_check.h"
#include "core/cloud/release_list.h"
#include "core/cloud/step_client.h"
#include "core/cloud/verifiers.h"
#include "core/json/reader.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"
#include "zanvel/deployment.h"

#include <boost/url/parse.hpp>

namespace zanvel::cloud::fetch {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kNonceBytes = 32;
constexpr auto kConnectTimeout = std::chrono::seconds(15);
constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr std::int64_t kTicksTo1970 = 116444736000000000;

std::int64_t now_ticks() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return kTicksTo1970 + std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
}

http::Request step_request(const boost::urls::url_view_base& address, std::shared_ptr<const http::TlsSetup> tls) {
  http::Request request;
  request.url = std::string(address.buffer());
  request.connect_timeout = kConnectTimeout;
  request.timeout = kRequestTimeout;
  request.tls = std::move(tls);
  return request;
}

std::string label_of(const boost::urls::url_view_base& address, std::string_view fallback) {
  if (!address.has_authority() || address.encoded_host().empty()) return std::string(fallback);
  return std::string(address.encoded_host());
}

struct AttestationReply {
  std::string token;
  std::optional<std::string> server_key;
  std::optional<std::string> tls_key_hash;
};

asio::awaitable<std::expected<AttestationReply, CloudError>> request_attestation(
    asio::any_io_executor executor, const SealedService& service, const TrustAnchors& roots, const std::string& nonce) {
  auto slot = std::make_shared<CaptureSlot>();
  auto step = map_client_build_error(build_step_client(executor, std::make_shared<LeafWatch>(roots, slot)));
  if (!step) co_return std::unexpected(step.error());
  const std::string address_text = attestation_address(service.base, nonce);
  auto address = boost::urls::parse_absolute_uri(address_text);
  if (!address) co_return std::unexpected(CloudError(CloudErrorKind::InvalidServiceAddress));
  const std::string label = label_of(service.base, "The server");
  // Named before the await: g++ 12 destroys a temporary argument of an awaited call twice.
  http::Request request = step_request(*address, step->tls);
  auto reply = co_await step->client->send(std::move(request));
  if (!reply) co_return std::unexpected(CloudError::http(label, reply.error().message));
  if (reply->status != 200) {
    co_return std::unexpected(CloudError::attestation_http_status(label, static_cast<std::uint16_t>(reply->status)));
  }
  auto parsed = json::parse_ordered(reply->body);
  if (!parsed || !parsed->is_object() || !parsed->contains("token") || !(*parsed)["token"].is_string()) {
    co_return std::unexpected(CloudError::invalid_attestation_response(label));
  }
  AttestationReply out;
  out.token = (*parsed)["token"].get<std::string>();
  {
    std::lock_guard lock(slot->mutex);
    out.tls_key_hash = slot->hash;
  }
  if (service.base.scheme() == "https" && !out.tls_key_hash) {
    co_return std::unexpected(CloudError(CloudErrorKind::MissingTlsLeaf));
  }
  auto key = parsed->find("publicKey");
  if (key != parsed->end() && key->is_string()) out.server_key = pem_to_der(key->get<std::string>());
  co_return out;
}

std::vector<Jwk> read_keys(const Json& key_set) {
  std::vector<Jwk> keys;
  auto found = key_set.find("keys");
  if (found == key_set.end() || !found->is_array()) return keys;
  for (const auto& element : *found) {
    if (auto jwk = jwk_from_json(element)) keys.push_back(std::move(*jwk));
  }
  return keys;
}

asio::awaitable<std::expected<std::vector<Jwk>, CloudError>> attestation_keys(
    asio::any_io_executor executor, const std::optional<boost::urls::url>& key_set_address, const TrustAnchors& roots) {
  auto step = map_client_build_error(build_step_client(executor, std::make_shared<StandardVerifier>(roots)));
  if (!step) co_return std::unexpected(step.error());
  const http::Client& client = *step->client;
  const std::shared_ptr<const http::TlsSetup> tls = step->tls;
  boost::urls::url address;
  if (key_set_address) {
    address = *key_set_address;
  } else {
    const std::string discovery_text = std::string(deployment::kAttestationIssuer) + "/.well-known/openid-configuration";
    auto discovery = boost::urls::parse_absolute_uri(discovery_text);
    if (!discovery) co_return std::unexpected(CloudError(CloudErrorKind::JwksUnavailable));
    const boost::urls::url discovery_address(*discovery);
    auto document = co_await get_attestation_keys(client, tls, discovery_address);
    if (!document) co_return std::unexpected(document.error());
    auto jwks_uri = document->find("jwks_uri");
    if (jwks_uri == document->end() || !jwks_uri->is_string()) co_return std::unexpected(CloudError(CloudErrorKind::JwksUnavailable));
    const std::string jwks_text = jwks_uri->get<std::string>();
    auto parsed = boost::urls::parse_absolute_uri(jwks_text);
    if (!parsed) co_return std::unexpected(CloudError(CloudErrorKind::JwksUnavailable));
    address = *parsed;
  }
  auto key_set = co_await get_attestation_keys(client, tls, address);
  if (!key_set) co_return std::unexpected(key_set.error());
  co_return read_keys(*key_set);
}

// The service's digests and those of its correctly signed list.
asio::awaitable<std::set<std::string>> widened_digests(asio::any_io_executor executor, const SealedService& service,
                                                       const TrustAnchors& roots) {
  std::set<std::string> digests = service.digests;
  auto step = build_step_client(executor, std::make_shared<StandardVerifier>(roots));
  if (!step) co_return digests;
  const http::Client& client = *step->client;
  const std::shared_ptr<const http::TlsSetup> tls = step->tls;
  const std::string signature_text = std::string(service.list->buffer()) + ".sig";
  auto signature_address = boost::urls::parse_absolute_uri(signature_text);
  if (!signature_address) co_return digests;
  auto document = co_await fetch_bytes(client, tls, *service.list);
  const boost::urls::url signature_url(*signature_address);
  auto signature = co_await fetch_bytes(client, tls, signature_url);
  if (!document || !signature) co_return digests;
  auto listed = verify_release_signature(*document, *signature, list_name(*service.list), deployment::kReleaseKeyPem);
  if (listed) digests.insert(listed->begin(), listed->end());
  co_return digests;
}

}  // namespace

std::expected<std::string, CloudError> random_nonce() {
  auto bytes = util::random_bytes(kNonceBytes);
  if (!bytes) return std::unexpected(CloudError(CloudErrorKind::RandomUnavailable));
  return util::base64_encode(*bytes, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
}

std::string attestation_address(const boost::urls::url_view_base& base, std::string_view nonce) {
  std::string text(base.buffer());
  if (!text.ends_with('/')) text += '/';
  return text + "v1/attest?nonce=" + std::string(nonce);
}

std::string list_name(const boost::urls::url_view_base& list) {
  const std::string_view path = list.encoded_path();
  const auto slash = path.rfind('/');
  const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!segment.ends_with(".txt")) return {};
  return std::string(segment.substr(0, segment.size() - 4));
}

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into this frame; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<std::expected<AttestedServer, CloudError>> attest_service(
    asio::any_io_executor executor, const std::optional<boost::urls::url>& key_set_address,
    const SealedService& service, const TrustAnchors& roots) {
  auto nonce = random_nonce();
  if (!nonce) co_return std::unexpected(nonce.error());
  auto reply = co_await request_attestation(executor, service, roots, *nonce);
  if (!reply) co_return std::unexpected(reply.error());
  auto keys = co_await attestation_keys(executor, key_set_address, roots);
  if (!keys) co_return std::unexpected(keys.error());
  AttestationInput input{reply->token, *nonce, &service, &service.digests, std::move(*keys),
                         reply->tls_key_hash, reply->server_key, now_ticks()};
  auto digest = attest::check_attestation_token(input);
  if (!digest && digest.error().kind() == CloudErrorKind::UnreleasedDigest && service.list) {
    const std::set<std::string> widened = co_await widened_digests(executor, service, roots);
    input.digests = &widened;
    input.now = now_ticks();
    digest = attest::check_attestation_token(input);
  }
  if (!digest) co_return std::unexpected(digest.error());
  co_return AttestedServer{std::move(*digest), std::move(reply->server_key), std::move(reply->tls_key_hash)};
}
#pragma GCC diagnostic pop

asio::awaitable<std::expected<Json, CloudError>> get_attestation_keys(const http::Client& client,
                                                                      const std::shared_ptr<const http::TlsSetup>& tls,
                                                                      const boost::urls::url& address) {
  const std::string label = label_of(address, "the attestation keys");
  http::Request request = step_request(address, tls);
  auto reply = co_await client.send(std::move(request));
  if (!reply) co_return std::unexpected(CloudError::http(label, reply.error().message));
  if (reply->status != 200) co_return std::unexpected(CloudError::jwks_http_status(label, static_cast<std::uint16_t>(reply->status)));
  auto parsed = json::parse_ordered(reply->body);
  if (!parsed || !parsed->is_object()) co_return std::unexpected(CloudError::invalid_jwks_response(label));
  co_return std::move(*parsed);
}

asio::awaitable<std::optional<std::string>> fetch_bytes(const http::Client& client,
                                                        const std::shared_ptr<const http::TlsSetup>& tls,
                                                        const boost::urls::url& address) {
  http::Request request = step_request(address, tls);
  auto reply = co_await client.send(std::move(request));
  if (!reply || reply->status != 200) co_return std::nullopt;
  co_return std::move(reply->body);
}

}  // namespace zanvel::cloud::fetch
