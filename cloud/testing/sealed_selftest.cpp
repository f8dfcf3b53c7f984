#include "cloud/testing/sealed_selftest.h"

#include <algorithm>
#include <cstdio>

#include <boost/url/parse.hpp>

#include "cloud/testing/hermetic_cases.h"
#include "core/cloud/release_list.h"
#include "zanvel/deployment.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::account::sealed_selftest {
namespace {

namespace asio = boost::asio;
using cloud::testing::CaseResult;

constexpr auto kHealthTimeout = std::chrono::seconds(20);
constexpr std::string_view kReleasedCase = "released gateway build is trusted";
constexpr std::string_view kNoDigestsCase = "gateway with no released digests is refused";
constexpr std::string_view kUnlistedCase = "gateway with an unlisted image digest is refused";
constexpr std::string_view kUnsealedCase = "a server that does not attest is refused";

void print_line(std::string_view name, bool passed) {
  std::printf("Sealed selftest: %.*s: %s\n", static_cast<int>(name.size()), name.data(), passed ? "ok" : "FAILED");
}

std::shared_ptr<cloud::SealedClient> live_client(const boost::urls::url& address, std::set<std::string> digests) {
  auto roots = cloud::TrustAnchors::system();
  if (!roots) return nullptr;
  auto client = cloud::SealedClient::create({{address, std::nullopt, std::move(digests)}}, std::nullopt, std::move(*roots));
  return client ? *client : nullptr;
}

asio::awaitable<bool> released_is_trusted(const boost::urls::url& gateway, const std::set<std::string>& released) {
  auto client = live_client(gateway, released);
  if (!client) co_return false;
  const std::string gateway_text(gateway.buffer());
  auto copy = co_await cloud::fetch_sealed_copy(*client, gateway);
  if (!copy || !released.contains(copy->image_digest) || !copy->tls_key_hash) co_return false;
  co_return co_await health_ok(*client, gateway_text);
}

asio::awaitable<bool> unsealed_is_refused(const boost::urls::url& probe, const std::set<std::string>& released) {
  auto client = live_client(probe, released);
  if (!client) co_return true;
  const std::string probe_text(probe.buffer());
  co_return !(co_await health_ok(*client, probe_text));
}

asio::awaitable<std::vector<CaseResult>> live_cases(const boost::urls::url& gateway, const boost::urls::url& probe,
                                                    const std::set<std::string>& released) {
  std::vector<CaseResult> results;
  for (auto name : {kReleasedCase, kNoDigestsCase, kUnlistedCase, kUnsealedCase}) results.emplace_back(name, false);
  results[0].second = co_await released_is_trusted(gateway, released);
  std::set<std::string> unlisted;
  unlisted.emplace(cloud::testing::kUnlistedDigest);
  const std::set<std::string> none;
  results[1].second = co_await expect_refused(gateway, none);
  results[2].second = co_await expect_refused(gateway, unlisted);
  results[3].second = co_await unsealed_is_refused(probe, released);
  co_return results;
}

bool stop(const char* check) {
  std::printf("Sealed selftest: %s: FAILED\n", check);
  std::fflush(stdout);
  return false;
}

}  // namespace

asio::awaitable<bool> health_ok(const cloud::SealedClient& client, const std::string& address) {
  co_return co_await cloud::testing::health_status(client, address, kHealthTimeout) == 200L;
}

asio::awaitable<bool> expect_refused(const boost::urls::url& address, const std::set<std::string>& digests) {
  auto client = live_client(address, digests);
  if (!client) co_return false;
  auto copy = co_await cloud::fetch_sealed_copy(*client, address);
  const bool refused = !copy && copy.error().kind() == cloud::CloudErrorKind::UnreleasedDigest;
  const std::string address_text(address.buffer());
  const bool answered = co_await health_ok(*client, address_text);
  co_return refused && !answered;
}

asio::awaitable<bool> run(selftest::SelftestContext context) {
  auto gateway = boost::urls::parse_absolute_uri(deployment::kGatewayUrl);
  if (!gateway) co_return stop("invalid default gateway URL");
  auto probe = boost::urls::parse_absolute_uri(deployment::kUnsealedProbeUrl);
  if (!probe) co_return stop("invalid unsealed probe URL");
  const std::set<std::string> released = cloud::fetch::parse_digest_list(deployment::kGatewayDigests);
  if (released.empty()) co_return stop("released gateway digests are embedded");
  std::vector<CaseResult> results;
  if (std::find(context.args.begin(), context.args.end(), "live") != context.args.end()) {
    const boost::urls::url gateway_url(*gateway), probe_url(*probe);
    results = co_await live_cases(gateway_url, probe_url, released);
  }
  for (auto& result : co_await cloud::testing::hermetic_cases()) results.push_back(std::move(result));
  for (const auto& [name, passed] : results) print_line(name, passed);
  std::fflush(stdout);
  co_return std::all_of(results.begin(), results.end(), [](const CaseResult& result) { return result.second; });
}

}  // namespace zanvel::account::sealed_selftest
