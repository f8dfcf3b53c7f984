#include "core/account/gateway_request.h"

#include <gtest/gtest.h>

#include "core/account/account_test_support.h"
#include "core/runtime/testing.h"

namespace zanvel::account {
namespace {

using runtime::testing::run_bounded;

// A gateway whose replies the test sets by route, with the token service beside it.
class GatewayRequestTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    auto started = net::HttpServer::start(runtime_->executor(),
                                          [this](const net::Request& request, net::ResponseWriter& writer) {
                                            return answer(request, writer);
                                          });
    ASSERT_TRUE(started);
    server_ = std::move(*started);
  }

  boost::asio::awaitable<void> answer(const net::Request& request, net::ResponseWriter& writer) {
    net::Response response;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request.method + " " + request.path + " " + request.headers.get("Authorization").value_or("-") +
                      " " + request.headers.get("Content-Type").value_or("-") + " " + request.body);
      if (request.path == "/v1/token") {
        response.body = R"({"id_token":"id-1","refresh_token":"r1","expires_in":"3600"})";
      } else {
        response.status = status_;
        response.body = body_;
      }
    }
    co_await writer.send(std::move(response));
  }

  std::shared_ptr<AccountService> open(std::string gateway, bool signed_in = true) {
    if (signed_in) scratch_.write("account.json", R"({"refreshToken":"r1"})");
    settings::OverrideMap values = {{"firebaseAPIKey", "k"}};
    if (!gateway.empty()) values["gatewayURL"] = gateway;
    return testing::make_service(*runtime_,
                                 {.home = scratch_.path(), .settings = values, .token_url = server_->base_url() + "/v1/token"},
                                 std::make_shared<ManualClock>(testing::kStart));
  }

  void reply_with(unsigned status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }

  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  std::string gateway() const { return server_->base_url() + "/api"; }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<net::HttpServer> server_;
  std::mutex mutex_;
  unsigned status_ = 200;
  std::string body_ = "{}";
  std::vector<std::string> seen_;
};

TEST_F(GatewayRequestTest, ARequestCarriesTheBearerAndJsonTypeOnlyWithABody) {
  auto account = open(gateway());
  reply_with(200, "pong");
  auto with_body = run_bounded(*runtime_, connect_gateway(*account, "generate", std::string("{}"), std::chrono::seconds(5)));
  EXPECT_EQ(with_body.value().value(), "pong");
  auto without = run_bounded(*runtime_, connect_gateway(*account, "access", std::nullopt, std::chrono::seconds(5)));
  ASSERT_TRUE(without.value());
  auto requests = seen();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1], "POST /api/v1/generate Bearer id-1 application/json {}");
  EXPECT_EQ(requests[2], "POST /api/v1/access Bearer id-1 - ");
}

TEST_F(GatewayRequestTest, StatusesOutsideTwoHundredsBecomeTheServicesMessageOrTheLabel) {
  auto account = open(gateway());
  struct Case {
    unsigned status;
    std::string body, message;
  };
  const Case cases[] = {
      {403, R"({"error":{"message":"Your plan has ended"}})", "Your plan has ended"},
      {500, "oops", "Zanvel gateway request failed (500)"},
      {404, R"({"error":"flat"})", "Zanvel gateway request failed (404)"},
  };
  for (const Case& c : cases) {
    reply_with(c.status, c.body);
    auto got = run_bounded(*runtime_, connect_gateway(*account, "x", std::nullopt, std::chrono::seconds(5)));
    ASSERT_FALSE(got.value()) << c.body;
    EXPECT_EQ(got->error().message(), c.message);
    EXPECT_EQ(got->error().status(), c.status);
  }
}

TEST_F(GatewayRequestTest, UnusableOrUnattestedGatewaysNeverSeeATokenRequest) {
  auto remote = open("http://gw.example/");
  auto refused = run_bounded(*runtime_, connect_gateway(*remote, "x", std::nullopt, std::chrono::seconds(5)));
  EXPECT_EQ(refused.value().error().kind(), AccountErrorKind::GatewayNotConfigured);
  auto built_in = open("");
  auto unsealed = run_bounded(*runtime_, connect_gateway(*built_in, "x", std::nullopt, std::chrono::seconds(5)));
  EXPECT_EQ(unsealed.value().error().kind(), AccountErrorKind::UnsealedHost);
  EXPECT_TRUE(seen().empty());
}

TEST_F(GatewayRequestTest, TheStreamOpensOnlyOnExactly200) {
  auto account = open(gateway());
  reply_with(202, "accepted");
  auto accepted = run_bounded(*runtime_, connect_gateway_stream(*account, "generate", "{}", std::chrono::seconds(5)));
  ASSERT_FALSE(accepted.value());
  EXPECT_EQ(accepted->error().message(), "Zanvel gateway request failed (202)");
  EXPECT_EQ(accepted->error().status(), 202);
  reply_with(401, R"({"error":{"message":"Sign in again"}})");
  auto unauthorised = run_bounded(*runtime_, account->connect_sealed_gateway("generate", "{}", std::chrono::seconds(5)));
  ASSERT_FALSE(unauthorised.value());
  EXPECT_EQ(unauthorised->error(), (provider::AccountError{"Sign in again", 401}));
  reply_with(200, "data: 1\n\n");
  auto opened = run_bounded(*runtime_, connect_gateway_stream(*account, "generate", "{}", std::chrono::seconds(5)));
  ASSERT_TRUE(opened.value());
  EXPECT_EQ((*opened)->status(), 200);
}

TEST_F(GatewayRequestTest, TheAccessCheckStoresWaitlistOnlyForThatExactAnswer) {
  auto account = open(gateway());
  struct Case {
    std::string body;
    AccessStatus status;
  };
  const Case cases[] = {
      {R"({"access":"waitlist"})", AccessStatus::Waitlist}, {R"({"access":"approved"})", AccessStatus::Approved},
      {R"({"access":null})", AccessStatus::Approved},       {"{}", AccessStatus::Approved},
      {"", AccessStatus::Approved},                         {R"(["waitlist"])", AccessStatus::Approved},
  };
  for (const Case& c : cases) {
    reply_with(200, c.body);
    auto got = run_bounded(*runtime_, check_access(*account));
    EXPECT_EQ(got.value().value(), c.status) << c.body;
    EXPECT_EQ(account->state().readiness == provider::AccountReadiness::Waitlisted, c.status == AccessStatus::Waitlist);
  }
  reply_with(500, "");
  ASSERT_FALSE(run_bounded(*runtime_, check_access(*account)).value());
  EXPECT_EQ(account->state().readiness, provider::AccountReadiness::Ready);

  auto signed_out = open(gateway(), false);
  ASSERT_TRUE(signed_out->sign_out());
  std::size_t before = seen().size();
  EXPECT_EQ(run_bounded(*runtime_, check_access(*signed_out)).value().error().kind(), AccountErrorKind::NotSignedIn);
  EXPECT_EQ(seen().size(), before);
}

}  // namespace
}  // namespace zanvel::account
