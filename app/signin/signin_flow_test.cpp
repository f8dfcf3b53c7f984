#include "app/signin/signin_flow.h"

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include "core/util/pkce.h"
#include "cloud/testing/test_gateway.h"
#include "core/account/account_test_support.h"
#include "core/http/blocking.h"
#include "core/runtime/testing.h"

namespace zanvel::signin {
namespace {

using account::testing::kStart;
using runtime::testing::run_bounded;
using util::testing::log_text;

class SignInTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    auto started = cloud::testing::TestGateway::start(runtime_->executor());
    ASSERT_TRUE(started);
    gateway_ = std::move(*started);
  }

  std::shared_ptr<account::AccountService> open(std::string gateway_url = "") {
    if (gateway_url.empty()) gateway_url = gateway_->base_url();
    return account::testing::make_service(*runtime_,
                                          {.home = scratch_.path(),
                                           .settings = {{"gatewayURL", gateway_url}, {"firebaseAPIKey", "test-api-key"}},
                                           .token_url = gateway_->token_url()},
                                          clock_);
  }

  std::string pending_state(account::AccountService& account) { return account.lock()->pending_sign_in.value().state; }

  // What the gateway's sign-in page redirects the browser to.
  std::string follow_sign_in_page(const std::string& page) {
    http::Request request;
    request.url = page;
    auto reply = http::send_blocking(request);
    EXPECT_TRUE(reply && reply->status == 302) << page;
    return reply ? reply->headers.get("Location").value_or("") : "";
  }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<account::ManualClock> clock_ = std::make_shared<account::ManualClock>(kStart);
  std::unique_ptr<cloud::testing::TestGateway> gateway_;
};

TEST_F(SignInTest, TheSignInPageSitsOneLevelBelowTheGatewayPathAndCarriesTheCodeFlow) {
  for (std::string base : {"https://gw.example/api", "https://gw.example/api/"}) {
    auto account = open(base);
    auto page = begin_sign_in(*account);
    ASSERT_TRUE(page) << page.error().message();
    std::string state = pending_state(*account);
    EXPECT_EQ(state.size(), 64u);
    EXPECT_EQ(page->state, state);
    std::string challenge = util::code_challenge(account->lock()->pending_sign_in->code_verifier);
    EXPECT_EQ(page->url, "https://gw.example/api/signin?state=" + state +
                             "&response_type=code&client_id=zanvel-desktop&redirect_uri=zanvel%3A%2F%2Fauth"
                             "&code_challenge=" + challenge + "&code_challenge_method=S256");
  }
  auto unusable = open("http://gw.example/");
  EXPECT_EQ(begin_sign_in(*unusable).error().message(), "Zanvel gateway is not configured");
}

TEST_F(SignInTest, LinksAreAcceptedOnlyWithTheirPendingStateAndACode) {
  auto account = open();
  ASSERT_TRUE(begin_sign_in(*account));
  std::string state = pending_state(*account);
  std::string other = state;
  other[10] = other[10] == 'a' ? 'b' : 'a';
  struct Case {
    std::string link;
    bool accepted;
  };
  const Case cases[] = {
      {"zanvel://auth?code=c1&state=" + state, true},
      {"  zanvel://auth?state=" + state + "&code=c1  ", true},
      {"zanvel://auth?code=c1&state=" + other, false},
      {"zanvel://auth?code=c1&state=" + state.substr(1), false},
      {"zanvel://auth?code=c1", false},
      {"zanvel://auth?code=&state=" + state, false},
      {"zanvel://auth?state=" + state, false},
      {"zanvel://auth?code=c1&code=c2&state=" + state, false},
      {"zanvel://auth?code=c1&state=" + state + "&state=" + state, false},
      {"zanvel://auth?code=c1&state=" + state + "&refresh_token=r1", false},
      {"zanvel://AUTH?code=c1&state=" + state, false},
      {"ZANVEL://auth?code=c1&state=" + state, false},
      {"zanvel://restart?code=c1&state=" + state, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accept_link(*account, c.link).has_value(), c.accepted) << c.link;
  }
  auto grant = accept_link(*account, "zanvel://auth?code=c%2B1+x&state=" + state);
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->code, "c+1 x");
  EXPECT_EQ(grant->verifier, account->lock()->pending_sign_in->code_verifier);
}

TEST_F(SignInTest, AStateExpiresAfterThirtyMinutesAndOnlyTheNewestStartCounts) {
  auto account = open();
  ASSERT_TRUE(begin_sign_in(*account));
  std::string first = pending_state(*account);
  ASSERT_TRUE(begin_sign_in(*account));
  std::string second = pending_state(*account);
  EXPECT_FALSE(accept_link(*account, "zanvel://auth?code=c&state=" + first));
  clock_->advance_seconds(1799);
  EXPECT_TRUE(accept_link(*account, "zanvel://auth?code=c&state=" + second));
  clock_->advance_seconds(1);
  EXPECT_FALSE(accept_link(*account, "zanvel://auth?code=c&state=" + second));
}

TEST_F(SignInTest, TheGatewayRoundTripSignsInOnceAndChecksAccess) {
  gateway_->set_access("waitlist");
  auto account = open();
  auto page = begin_sign_in(*account);
  ASSERT_TRUE(page);
  std::string link = follow_sign_in_page(page->url);
  ASSERT_TRUE(link.starts_with("zanvel://auth?code=")) << link;

  ASSERT_TRUE(run_bounded(*runtime_, complete_sign_in(account, link)));
  auto state = account->state();
  EXPECT_EQ(state.readiness, provider::AccountReadiness::Waitlisted);
  EXPECT_EQ(state.email, "user@example.org");
  EXPECT_FALSE(account->lock()->pending_sign_in);
  EXPECT_EQ(util::testing::file_text(scratch_ / "account.json"),
            R"({"refreshToken":"refresh-1","email":"user@example.org"})");
  std::string log = log_text();
  EXPECT_NE(log.find("signin: callback accepted"), std::string::npos) << log;
  EXPECT_NE(log.find("signin: access check ok (Waitlist)"), std::string::npos) << log;

  ASSERT_TRUE(run_bounded(*runtime_, complete_sign_in(account, link)));
  EXPECT_NE(log_text().find("signin: callback refused (invalid or unmatched state)"), std::string::npos);
}

TEST_F(SignInTest, ACodeIsGoodOnceAndAFailedExchangeKeepsThePendingSignIn) {
  auto account = open();
  auto page = begin_sign_in(*account);
  ASSERT_TRUE(page);
  std::string link = follow_sign_in_page(page->url);
  auto grant = accept_link(*account, link);
  ASSERT_TRUE(grant);
  CodeGrant wrong{grant->code, std::string(43, 'x')};
  auto refused = run_bounded(*runtime_, exchange_code(*account, wrong));
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error().message(), "code verifier mismatch");
  auto reused = run_bounded(*runtime_, exchange_code(*account, *grant));
  ASSERT_TRUE(reused);
  ASSERT_FALSE(*reused);
  EXPECT_EQ(reused->error().message(), "unknown or used code");
  EXPECT_EQ(reused->error().status(), 400);

  ASSERT_TRUE(run_bounded(*runtime_, complete_sign_in(account, link)));
  EXPECT_NE(log_text().find("signin: callback error: unknown or used code"), std::string::npos);
  EXPECT_TRUE(account->lock()->pending_sign_in);
  EXPECT_FALSE(account->state().has_credentials);
}

TEST_F(SignInTest, TheAccessCheckWhileSignedOutSendsNothing) {
  auto account = open();
  ASSERT_TRUE(run_bounded(*runtime_, run_access_check(account)));
  EXPECT_NE(log_text().find("signin: access check failed: Sign in to Zanvel first"), std::string::npos);
  EXPECT_EQ(gateway_->access_checks(), 0);
}

}  // namespace
}  // namespace zanvel::signin
