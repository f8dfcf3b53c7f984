#include <mutex>

#include "app/dashboard/connections_page.h"
#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "core/connections/services.h"
#include "core/github/context.h"
#include "core/net/http_server.h"
#include "core/secrets/secret_store.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

// A loopback GitHub that knows one token and notes what was saved while it checked.
class GitHubCommandsTest : public DashboardFixture {
 protected:
  void SetUp() override {
    DashboardFixture::SetUp();
    context_ = std::dynamic_pointer_cast<github::GitHubContext>(dash_->services->connections->github);
    ASSERT_TRUE(context_);
    auto handler = [this](const net::Request& request, net::ResponseWriter& writer) -> boost::asio::awaitable<void> {
      const std::string authorization = request.headers.get("Authorization").value_or("");
      {
        std::lock_guard lock(mutex_);
        saved_during_checks_.push_back(context_->secrets->get(github::kTokenSecret).value_or(""));
      }
      const bool known = authorization == "Bearer good-token-1234";
      net::Response response{known ? 200u : 401u, {{"Content-Type", "application/json"}},
                             known ? R"({"login":"octo"})" : R"({"message":"Bad credentials"})"};
      (void)co_await writer.send(std::move(response));
    };
    auto server = net::HttpServer::start(runtime_->executor(), std::move(handler));
    ASSERT_TRUE(server);
    server_ = std::move(*server);
    context_->api_base = server_->base_url();
    context_->gh = []() -> boost::asio::awaitable<std::optional<std::string>> { co_return std::nullopt; };
  }
  void TearDown() override {
    if (server_) server_->stop();
  }

  std::shared_ptr<github::GitHubContext> context_;
  std::unique_ptr<net::HttpServer> server_;
  std::mutex mutex_;
  std::vector<std::string> saved_during_checks_;
};

TEST_F(GitHubCommandsTest, ATokenIsStoredOnlyOnceGitHubAcceptedIt) {
  EXPECT_EQ(record("dashboard_connections_github_save", {{"token", "  good-token-1234 "}}), nullptr);
  EXPECT_EQ(context_->secrets->get(github::kTokenSecret), "good-token-1234");

  Json refused = record("dashboard_connections_github_save", {{"token", "bad-token"}});
  ASSERT_TRUE(refused.is_string());
  EXPECT_TRUE(refused.get<std::string>().starts_with("GitHub refused the token: ")) << refused;
  EXPECT_EQ(context_->secrets->get(github::kTokenSecret), "good-token-1234");
  {
    std::lock_guard lock(mutex_);
    // While a token was being checked, it was never the saved one.
    EXPECT_EQ(saved_during_checks_, (std::vector<std::string>{"", "good-token-1234"}));
  }

  Json view = record("dashboard_connections_get");
  EXPECT_EQ(view["github"], Json::parse(R"({"login":"octo","source":"keychain","error":null})"));

  EXPECT_EQ(record("dashboard_connections_github_save", {{"token", "   "}}), nullptr);
  EXPECT_FALSE(context_->secrets->get(github::kTokenSecret));
}

TEST_F(GitHubCommandsTest, DisconnectRemovesTheSavedToken) {
  ASSERT_TRUE(context_->secrets->set(github::kTokenSecret, "bad-token"));
  Json view = record("dashboard_connections_get");
  EXPECT_EQ(view["github"]["source"], "keychain");
  EXPECT_EQ(view["github"]["login"], nullptr);
  EXPECT_TRUE(view["github"]["error"].is_string());
  view = record("dashboard_connections_github_disconnect");
  EXPECT_EQ(view["github"], Json::parse(R"({"login":null,"source":null,"error":null})"));
}

}  // namespace
}  // namespace zanvel::dashboard
