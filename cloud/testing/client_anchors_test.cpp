// An HTTP client checks every new TLS connection against the anchors of the request that opens
// it, not against those of its first connection.
#include <gtest/gtest.h>

#include "cloud/testing/hermetic_env.h"
#include "cloud/testing/keep_alive_gateway.h"
#include "core/cloud/verifiers.h"
#include "core/http/client.h"
#include "core/net/test_loop.h"

namespace zanvel::cloud::testing {
namespace {

class ClientAnchorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = KeepAliveGateway::start(std::string(kHermeticImageDigest));
    ASSERT_TRUE(started) << started.error();
    gateway_ = std::move(*started);
    // The same authority name as the gateway's, another key: only a real check tells them apart.
    auto other = make_test_ca();
    ASSERT_TRUE(other) << other.error();
    other_anchors_ = other->trust_store;
  }
  void TearDown() override { loop_.halt(); }

  std::expected<http::Response, http::HttpError> send(const TrustAnchors& anchors) {
    http::Request request;
    request.url = gateway_->base_url + "v1/generate";
    request.tls = std::make_shared<StandardVerifier>(anchors);
    gateway_->drop_connections();  // each request opens its own connection
    return loop_.run(client_.send(std::move(request)));
  }

  std::unique_ptr<KeepAliveGateway> gateway_;
  TrustAnchors other_anchors_;
  net::testing::TestLoop loop_;
  http::Client client_{loop_.executor()};
};

TEST_F(ClientAnchorsTest, ARefusedFirstConnectionLeavesLaterOnesToTheirOwnAnchors) {
  auto refused = send(other_anchors_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, http::HttpErrorKind::Tls);
  auto accepted = send(gateway_->ca.trust_store);
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_EQ(accepted->status, 200);
}

TEST_F(ClientAnchorsTest, AnAcceptedFirstConnectionDoesNotVouchForLaterOnes) {
  auto accepted = send(gateway_->ca.trust_store);
  ASSERT_TRUE(accepted) << accepted.error().message;
  auto refused = send(other_anchors_);
  ASSERT_FALSE(refused) << "checked against the first connection's anchors";
  EXPECT_EQ(refused.error().kind, http::HttpErrorKind::Tls);
}

}  // namespace
}  // namespace zanvel::cloud::testing
