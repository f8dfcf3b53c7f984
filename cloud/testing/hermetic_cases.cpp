#include "cloud/testing/hermetic_cases.h"

#include <boost/url/parse.hpp>

#include "cloud/testing/hermetic_env.h"
#include "cloud/testing/tls_test_server.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud::testing {
namespace {

namespace asio = boost::asio;

constexpr const char* kReleased = "hermetic released build is trusted";
constexpr const char* kUnlisted = "hermetic unlisted image digest is refused";
constexpr const char* kChanged = "hermetic changed TLS key after attestation is refused";
constexpr const char* kRotated = "hermetic rotation to a valid new TLS key re-attests";

asio::awaitable<std::optional<std::expected<AttestedServer, CloudError>>> fetch(const SealedClient& client,
                                                                                const HermeticEnv& env) {
  const boost::urls::url base(boost::urls::parse_absolute_uri(env.base_url).value());
  co_return co_await with_timeout(fetch_sealed_copy(client, base));
}

asio::awaitable<std::optional<long>> bounded_health(const SealedClient& client, const HermeticEnv& env) {
  auto status = co_await with_timeout(health_status(client, env.base_url));
  co_return status ? *status : std::nullopt;
}

// Passes with the client left attested and pinned.
asio::awaitable<std::shared_ptr<SealedClient>> released_case(const HermeticEnv& env) {
  auto client = hermetic_client(env, env.image_digest);
  if (!client) co_return nullptr;
  const auto [a0, s0] = read_request_counts(*env.tls_slot);
  auto copy = co_await fetch(*client, env);
  const auto a1 = read_request_counts(*env.tls_slot).first;
  if (!copy || !*copy || (*copy)->image_digest != env.image_digest || (*copy)->tls_key_hash != env.pin || a1 != a0 + 1) {
    co_return nullptr;
  }
  if (co_await bounded_health(*client, env) != 200L) co_return nullptr;
  if (read_request_counts(*env.tls_slot).second != s0 + 1) co_return nullptr;
  co_return client;
}

asio::awaitable<bool> unlisted_case(const HermeticEnv& env) {
  auto client = hermetic_client(env, kUnlistedDigest);
  if (!client) co_return false;
  const auto [a0, s0] = read_request_counts(*env.tls_slot);
  auto copy = co_await fetch(*client, env);
  const bool refused = copy && !*copy && (*copy).error().kind() == CloudErrorKind::UnreleasedDigest;
  const bool no_reply = !(co_await bounded_health(*client, env));
  const auto [a1, s1] = read_request_counts(*env.tls_slot);
  co_return refused && no_reply && a1 == a0 + 2 && s1 == s0;
}

enum class NewKey { Refused, Attested };

// Serves a new certificate; `Attested` also binds it in the tokens.
asio::awaitable<bool> key_change_case(const HermeticEnv& env, const SealedClient& client, NewKey mode) {
  auto server = issue_server_cert(env.ca);
  if (!server) co_return false;
  auto config = tls_server_config(server->certificate, server->private_key);
  if (!config) co_return false;
  std::uint64_t a0 = 0, s0 = 0;
  {
    std::lock_guard lock(env.tls_slot->mutex);
    env.tls_slot->server_config = std::move(*config);
    env.tls_slot->refuse_attestation = mode == NewKey::Refused;
    if (mode == NewKey::Attested) env.tls_slot->tls_binding = server->pin;
    a0 = env.tls_slot->attestation_requests;
    s0 = env.tls_slot->service_requests;
  }
  auto status = co_await bounded_health(client, env);
  const auto [a1, s1] = read_request_counts(*env.tls_slot);
  if (mode == NewKey::Refused) co_return !status && a1 == a0 + 1 && s1 == s0;
  co_return status == 200L && a1 == a0 + 1 && s1 == s0 + 1;
}

}  // namespace

std::shared_ptr<SealedClient> hermetic_client(const HermeticEnv& env, std::string_view digest) {
  auto base = boost::urls::parse_absolute_uri(env.base_url);
  auto key_set = boost::urls::parse_absolute_uri(env.key_set_url);
  if (!base || !key_set) return nullptr;
  SealedService service{boost::urls::url(*base), std::nullopt, {std::string(digest)}};
  auto client = SealedClient::create({std::move(service)}, boost::urls::url(*key_set), env.ca.trust_store);
  return client ? *client : nullptr;
}

asio::awaitable<std::optional<long>> health_status(const SealedClient& client, const std::string& address,
                                                   std::chrono::milliseconds timeout) {
  auto base = boost::urls::parse_absolute_uri(address);
  if (!base) co_return std::nullopt;
  boost::urls::url target;
  if (!boost::urls::resolve(*base, boost::urls::url_view("health"), target)) co_return std::nullopt;
  http::Request request;
  request.url = std::string(target.buffer());
  request.timeout = timeout;
  auto reply = co_await client.send(std::move(request));
  if (!reply) co_return std::nullopt;
  co_return reply->status;
}

asio::awaitable<std::vector<CaseResult>> hermetic_cases() {
  std::vector<CaseResult> results{{kReleased, false}, {kUnlisted, false}, {kChanged, false}, {kRotated, false}};
  auto env = start_hermetic_env();
  if (!env) co_return results;
  auto pinned = co_await released_case(*env);
  results[0].second = pinned != nullptr;
  results[1].second = co_await unlisted_case(*env);
  if (pinned) {
    results[2].second = co_await key_change_case(*env, *pinned, NewKey::Refused);
    results[3].second = co_await key_change_case(*env, *pinned, NewKey::Attested);
  }
  pinned.reset();
  env.reset();
  co_return results;
}

}  // namespace zanvel::cloud::testing
