#include "core/github/selftest_mock.h"

#include <gtest/gtest.h>

#include "core/http/client.h"
#include "core/runtime/testing.h"

namespace zanvel::github::selftest_mock {
namespace {

using Ordered = nlohmann::ordered_json;

TEST(GitHubMockRoutes, RefusesOtherCredentialsAndRoutesByExactPath) {
  const std::string saved = "Bearer " + std::string(kSavedToken);
  const std::string upper = "Bearer " + std::string("WXYZ");
  EXPECT_EQ(reply_for("GET", "/user", "", "").status, 401U);
  EXPECT_EQ(reply_for("GET", "/user", "", upper).body, Ordered({{"message", "Bad credentials"}}));
  EXPECT_EQ(reply_for("GET", "/user", "", "Bearer  " + std::string(kSavedToken)).status, 401U);
  EXPECT_EQ(reply_for("GET", "/nowhere", "", saved).body, Ordered({{"message", "Not Found"}}));
  EXPECT_EQ(reply_for("GET", "/user/", "", saved).status, 404U);
  EXPECT_EQ(reply_for("GET", "/user", "x=1", "Bearer " + std::string(kCliToken)).body.dump(), R"({"login":"uma"})");
  EXPECT_EQ(reply_for("GET", "/search/issues", "q=is%3Apr", saved).body["items"][0]["number"], 42);
  EXPECT_EQ(reply_for("GET", "/search/issues", "q=a+is:pr", saved).body["items"][0]["draft"], false);
  const auto issues = reply_for("GET", "/search/issues", "", saved).body["items"][0];
  EXPECT_EQ(issues["title"], "Crash on start");
  EXPECT_FALSE(issues.contains("pull_request"));
  EXPECT_EQ(reply_for("POST", "/repos/acme/app/issues/42/comments", "", saved).status, 201U);
  EXPECT_TRUE(reply_for("GET", "/repos/acme/app/issues/42/comments", "", saved).body.is_array());
  EXPECT_EQ(reply_for("POST", "/user", "", saved).status, 200U);
}

class GitHubMockServer : public runtime::testing::RuntimeFixture {};

TEST_F(GitHubMockServer, RecordsEveryRequestBeforeTheCredentialCheck) {
  auto mock = start(runtime_->executor());
  ASSERT_TRUE(mock);
  zanvel::http::Client client(runtime_->executor());
  zanvel::http::Request plain;
  plain.url = mock->base_url() + "/user";
  auto refused = runtime::testing::run_bounded(*runtime_, client.send(plain));
  ASSERT_TRUE(refused && *refused);
  EXPECT_EQ((*refused)->status, 401);
  EXPECT_EQ((*refused)->headers.get("Content-Type"), "application/json");
  zanvel::http::Request post;
  post.method = "POST";
  post.url = mock->base_url() + "/repos/acme/app/issues/42/comments";
  post.headers = {{"Authorization", "Bearer " + std::string(kSavedToken)}};
  post.body = "not json";
  auto posted = runtime::testing::run_bounded(*runtime_, client.send(post));
  ASSERT_TRUE(posted && *posted);
  EXPECT_EQ((*posted)->status, 201);
  const std::lock_guard lock(mock->recorded().mutex);
  const auto& requests = mock->recorded().requests;
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].authorization, "");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].authorization, "Bearer " + std::string(kSavedToken));
  EXPECT_FALSE(requests[1].body);
}

}  // namespace
}  // namespace zanvel::github::selftest_mock
