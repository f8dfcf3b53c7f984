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

TEST_F(GitHubCommandsTest, AGitHubThatCannotBeReachedIsNamedSoOnSaveAndInTheView) {
  ASSERT_TRUE(context_->secrets->set(github::kTokenSecret, "good-token-1234"));
  context_->api_base = "http://127.0.0.1:1";  // nothing listens there
  Json failed = record("dashboard_connections_github_save", {{"token", "new-token"}});
  ASSERT_TRUE(failed.is_string());
  EXPECT_TRUE(failed.get<std::string>().starts_with("Could not reach GitHub: ")) << failed;
  EXPECT_EQ(context_->secrets->get(github::kTokenSecret), "good-token-1234");
  Json view = record("dashboard_connections_get");
  EXPECT_TRUE(view["github"]["error"].get<std::string>().starts_with("Could not reach GitHub: ")) << view;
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

// The page keeps gh's token and the login between views, and still shows each change of the
// sign-in: gh's own, another holder's saved token, and the page's own save.
TEST_F(GitHubCommandsTest, ViewsAskGhAndGitHubOnlyAfterAChange) {
  struct Gh {
    std::mutex mutex;
    std::optional<std::string> token;
    std::string stamp = "signed in";
    int lookups = 0;
  };
  auto gh = std::make_shared<Gh>();
  gh->token = "good-token-1234";
  context_->gh = [gh]() -> boost::asio::awaitable<std::optional<std::string>> {
    std::lock_guard lock(gh->mutex);
    ++gh->lookups;
    co_return gh->token;
  };
  context_->gh_stamp = [gh] {
    std::lock_guard lock(gh->mutex);
    return gh->stamp;
  };
  auto checks = [this] {
    std::lock_guard lock(mutex_);
    return saved_during_checks_.size();
  };
  auto lookups = [gh] {
    std::lock_guard lock(gh->mutex);
    return gh->lookups;
  };

  const Json cli = Json::parse(R"({"login":"octo","source":"cli","error":null})");
  for (int view = 0; view < 3; ++view) EXPECT_EQ(record("dashboard_connections_get")["github"], cli) << view;
  EXPECT_EQ(lookups(), 1);
  EXPECT_EQ(checks(), 1u);

  {
    std::lock_guard lock(gh->mutex);
    gh->token.reset();
    gh->stamp = "signed out";
  }
  EXPECT_EQ(record("dashboard_connections_get")["github"], Json::parse(R"({"login":null,"source":null,"error":null})"));
  EXPECT_EQ(lookups(), 2);

  auto other_holder = secrets::SecretStore::open(home_.path(), secrets::StoreMode::Shared);
  ASSERT_TRUE(other_holder->set(github::kTokenSecret, "bad-token"));
  Json refused = record("dashboard_connections_get")["github"];
  EXPECT_EQ(refused["source"], "keychain");
  EXPECT_EQ(refused["login"], nullptr);
  EXPECT_TRUE(refused["error"].is_string()) << refused;

  EXPECT_EQ(record("dashboard_connections_github_save", {{"token", "good-token-1234"}}), nullptr);
  const Json saved = Json::parse(R"({"login":"octo","source":"keychain","error":null})");
  EXPECT_EQ(record("dashboard_connections_get")["github"], saved);
  const std::size_t after_view = checks();
  EXPECT_EQ(record("dashboard_connections_get")["github"], saved);
  EXPECT_EQ(checks(), after_view) << "the login is kept for the saved token";
  EXPECT_EQ(lookups(), 2) << "gh is not asked while a token is saved";
}

}  // namespace
}  // namespace zanvel::dashboard
