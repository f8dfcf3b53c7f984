// Cost of a gateway request through the sealed client: connect_gateway with 4 KiB and 1 MiB
// bodies against a kept-alive TLS gateway stand-in that attests itself (test PKI, test
// attestation key), beside a bare libcurl HTTPS POST of the same bytes to the same server.
// Both are timed on a task of the shared runtime, started the same way for every sample, so both
// begin on a runtime worker just woken for them, each with a copy of the body made just before:
// the sealed request where it is awaited, the bare one from setting its address and body through
// curl_easy_perform (the handle's trust anchors and write callback are set before). A first request
// is a fresh account and sealed client (token refresh, attestation on its TLS connection, then
// the request) against a fresh curl handle (its own connection); both are taken after one
// unmeasured request has loaded the TLS library. Sealed and bare samples alternate; prints their
// medians and the median ratio of adjacent pairs against the goals: warm at most 1.2x (4 KiB) and
// 1.05x (1 MiB), first at most 4x a bare first. Exits 1 when a goal is missed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <boost/url/parse.hpp>
#include <curl/curl.h>
#include <fmt/format.h>

#include "bench/verdict.h"
#include "cloud/testing/keep_alive_gateway.h"
#include "cloud/testing/test_gateway.h"
#include "core/account/account_test_support.h"
#include "core/account/gateway_request.h"
#include "core/runtime/runtime.h"
#include "core/runtime/testing.h"

namespace {

namespace asio = boost::asio;
namespace account = zanvel::account;
namespace cloud = zanvel::cloud;
using Clock = std::chrono::steady_clock;

constexpr int kFirstRuns = 31;
constexpr int kWarmRuns = 1001;
const std::string kDigest = "sha256:" + std::string(64, '7');

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The median of sealed_i / bare_i: each pair was taken back to back, so a change of the
// machine's load between pairs cancels out.
double paired_ratio(const std::vector<double>& sealed, const std::vector<double>& bare) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < sealed.size(); ++i) ratios.push_back(sealed[i] / bare[i]);
  return median_ms(std::move(ratios));
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class BareCurl {
 public:
  BareCurl(zanvel::runtime::Runtime& runtime, std::string ca_pem) : runtime_(runtime), ca_pem_(std::move(ca_pem)) {}
  BareCurl(const BareCurl&) = delete;
  BareCurl& operator=(const BareCurl&) = delete;
  ~BareCurl() { curl_easy_cleanup(easy_); }

  double post(const std::string& url, const std::string& body) {
    auto timed = [](BareCurl& bare, const std::string& url, const std::string& body) -> asio::awaitable<double> {
      // A body made just before, as the sealed side's is.
      const std::string fresh = body;
      co_return bare.perform(url, fresh);
    };
    return zanvel::runtime::testing::run_bounded(runtime_, timed(*this, url, body), std::chrono::minutes(2)).value();
  }

 private:
  // The handle's set-up is not timed; the request's own address and body are, as on the sealed
  // side.
  double perform(const std::string& url, const std::string& body) {
    curl_blob blob{ca_pem_.data(), ca_pem_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &discard);
    const auto start = Clock::now();
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (curl_easy_perform(easy_) != CURLE_OK) std::fprintf(stderr, "bare request failed\n");
    return elapsed_ms(start);
  }

  static std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

  zanvel::runtime::Runtime& runtime_;
  CURL* easy_ = curl_easy_init();
  std::string ca_pem_;
};

// A signed-in account over its own sealed client, as the desktop app has one.
class SealedAccount {
 public:
  SealedAccount(zanvel::runtime::Runtime& runtime, const cloud::testing::KeepAliveGateway& gateway,
                cloud::testing::TestGateway& tokens)
      : runtime_(runtime) {
    const auto base = boost::urls::url(boost::urls::parse_absolute_uri(gateway.base_url).value());
    const auto key_set = boost::urls::url(boost::urls::parse_absolute_uri(gateway.key_set_url).value());
    auto sealed = cloud::SealedClient::create({{base, std::nullopt, {kDigest}}}, key_set,
                                              gateway.ca.trust_store)
                      .value();
    scratch_.write("account.json", R"({"refreshToken":")" + tokens.mint_refresh_token() + R"("})");
    account_ = account::testing::make_service(
        runtime,
        {.home = scratch_.path(),
         .settings = {{"gatewayURL", gateway.base_url}, {"firebaseAPIKey", "test-api-key"}},
         .token_url = tokens.token_url(),
         .attested_bases = {gateway.base_url},
         .sealed = std::move(sealed)},
        std::make_shared<account::ManualClock>(account::testing::kStart));
  }

  // Each request timed where it is awaited.
  std::vector<double> post(const std::string& body, int runs) {
    auto timed = [](account::AccountService& service, std::string body, int runs) -> asio::awaitable<std::vector<double>> {
      std::vector<double> samples;
      for (int run = 0; run < runs; ++run) {
        // Named before the await: g++ 12 destroys a temporary argument of an awaited call twice.
        std::string route = "generate";
        std::optional<std::string> copy = body;
        const auto start = Clock::now();
        auto reply = co_await account::connect_gateway(service, std::move(route), std::move(copy), std::chrono::seconds(30));
        samples.push_back(elapsed_ms(start));
        if (!reply) std::fprintf(stderr, "sealed request failed: %s\n", reply.error().message().c_str());
      }
      co_return samples;
    };
    return zanvel::runtime::testing::run_bounded(runtime_, timed(*account_, body, runs), std::chrono::minutes(2)).value();
  }

 private:
  zanvel::runtime::Runtime& runtime_;
  zanvel::util::testing::ScratchDir scratch_;
  std::shared_ptr<account::AccountService> account_;
};

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto runtime = zanvel::runtime::Runtime::create().value();
  auto gateway = cloud::testing::KeepAliveGateway::start(kDigest).value();
  auto tokens = cloud::testing::TestGateway::start(runtime->executor()).value();
  const std::string route = gateway->base_url + "v1/generate";
  const std::string small(4 * 1024, 'x'), large(1024 * 1024, 'x');

  BareCurl(*runtime, gateway->ca.certificate_pem).post(route, small);
  std::vector<double> sealed_firsts, bare_firsts;
  for (int run = 0; run < kFirstRuns; ++run) {
    sealed_firsts.push_back(SealedAccount(*runtime, *gateway, *tokens).post(small, 1).front());
    bare_firsts.push_back(BareCurl(*runtime, gateway->ca.certificate_pem).post(route, small));
  }
  zanvel::bench::Verdicts verdicts;
  fmt::print("first request: sealed {:.2f} ms, bare {:.2f} ms\n", median_ms(sealed_firsts), median_ms(bare_firsts));
  verdicts.at_most("first request, sealed / bare", paired_ratio(sealed_firsts, bare_firsts), 4.0);

  SealedAccount sealed(*runtime, *gateway, *tokens);
  BareCurl bare(*runtime, gateway->ca.certificate_pem);
  sealed.post(small, 1);
  bare.post(route, small);
  for (const auto& [name, body, goal] : {std::tuple{"4 KiB", &small, 1.2}, std::tuple{"1 MiB", &large, 1.05}}) {
    std::vector<double> sealed_runs, bare_runs;
    for (int run = 0; run < kWarmRuns; ++run) {
      sealed_runs.push_back(sealed.post(*body, 1).front());
      bare_runs.push_back(bare.post(route, *body));
    }
    fmt::print("warm {}: sealed {:.3f} ms, bare {:.3f} ms\n", name, median_ms(sealed_runs), median_ms(bare_runs));
    verdicts.at_most(fmt::format("warm {}, sealed / bare", name), paired_ratio(sealed_runs, bare_runs), goal);
  }
  return verdicts.exit_code();
}
