// The sealed client against the hermetic HTTPS test server: a released build is trusted and
// pinned, an unlisted image is refused, a changed key without attestation is refused, a rotation
// that re-attests is let through, each with the request counts the server saw.
#include "cloud/testing/sealed_runtime_fixture.h"
#include "cloud/testing/hermetic_cases.h"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "cloud/testing/hermetic_env.h"
#include "core/runtime/testing.h"

namespace zanvel::cloud::testing {
namespace {

using runtime::testing::run_bounded;

class HermeticTest : public SealedRuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    env_ = start_hermetic_env();
    ASSERT_TRUE(env_);
  }

  std::shared_ptr<SealedClient> client(std::string_view digest) { return hermetic_client(*env_, digest); }

  std::expected<AttestedServer, CloudError> fetch(const SealedClient& sealed) {
    auto base = boost::urls::url(boost::urls::parse_absolute_uri(env_->base_url).value());
    return run_bounded(*runtime_, fetch_sealed_copy(sealed, base)).value();
  }

  std::optional<long> health(const SealedClient& sealed) {
    return run_bounded(*runtime_, health_status(sealed, env_->base_url)).value();
  }

  using Counts = std::pair<std::uint64_t, std::uint64_t>;
  Counts counts() { return read_request_counts(*env_->tls_slot); }

  std::unique_ptr<HermeticEnv> env_;
};

TEST_F(HermeticTest, AllFourCasesPass) {
  auto results = run_bounded(*runtime_, hermetic_cases(), std::chrono::seconds(60)).value();
  ASSERT_EQ(results.size(), 4u);
  for (const auto& [name, passed] : results) EXPECT_TRUE(passed) << name;
}

TEST_F(HermeticTest, ReleasedBuildIsPinnedAndServed) {
  auto sealed = client(env_->image_digest);
  auto copy = fetch(*sealed);
  ASSERT_TRUE(copy) << copy.error().message();
  EXPECT_EQ(copy->image_digest, env_->image_digest);
  EXPECT_EQ(copy->tls_key_hash, env_->pin);
  EXPECT_TRUE(copy->server_key);
  EXPECT_EQ(health(*sealed), 200);
  EXPECT_EQ(counts(), Counts(1, 1));
}

TEST_F(HermeticTest, UnlistedDigestIsRefusedAndNothingIsServed) {
  auto sealed = client(std::string(kUnlistedDigest));
  auto copy = fetch(*sealed);
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().kind(), CloudErrorKind::UnreleasedDigest);
  EXPECT_EQ(health(*sealed), std::nullopt);
  EXPECT_EQ(counts(), Counts(2, 0));
}

TEST_F(HermeticTest, AnUnpinnedKeyIsAttestedOnceBeforeTheFirstRequest) {
  auto sealed = client(env_->image_digest);
  EXPECT_EQ(health(*sealed), 200);
  EXPECT_EQ(health(*sealed), 200);
  EXPECT_EQ(counts(), Counts(1, 2));
}

TEST_F(HermeticTest, ParallelRequestsOnAFreshClientShareOneAttestation) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto sealed = client(env_->image_digest);
  auto both = run_bounded(*runtime_, health_status(*sealed, env_->base_url) && health_status(*sealed, env_->base_url));
  ASSERT_TRUE(both);
  EXPECT_EQ(std::get<0>(*both), 200);
  EXPECT_EQ(std::get<1>(*both), 200);
  EXPECT_EQ(counts(), Counts(1, 2));
}

TEST_F(HermeticTest, AClientOfAnotherAuthorityNeverReachesTheServer) {
  auto other = make_test_ca().value();
  SealedService service{boost::urls::url(boost::urls::parse_absolute_uri(env_->base_url).value()), std::nullopt,
                        {env_->image_digest}};
  auto sealed = SealedClient::create({std::move(service)}, std::nullopt, other.trust_store).value();
  EXPECT_EQ(health(*sealed), std::nullopt);
  EXPECT_EQ(counts(), Counts(0, 0));
}

TEST_F(HermeticTest, AnAttestationWithoutAnchorsFailsBeforeAnyRequest) {
  SealedService service{boost::urls::url(boost::urls::parse_absolute_uri(env_->base_url).value()), std::nullopt,
                        {env_->image_digest}};
  const std::optional<boost::urls::url> key_set(boost::urls::parse_absolute_uri(env_->key_set_url).value());
  const TrustAnchors none;
  auto executor = runtime_->executor();
  auto outcome = run_bounded(*runtime_, fetch::attest_service(executor, key_set, service, none)).value();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), CloudErrorKind::TlsConfig);
  EXPECT_EQ(outcome.error().message(), "could not configure TLS client: no trust anchors");
  EXPECT_EQ(counts(), Counts(0, 0));
}

}  // namespace
}  // namespace zanvel::cloud::testing
