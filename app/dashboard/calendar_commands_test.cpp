#include <mutex>

#include "app/dashboard/connections_page.h"
#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "core/calendar/context.h"
#include "core/connections/services.h"
#include "core/github/context.h"
#include "core/net/http_server.h"
#include "core/secrets/secret_store.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

// A browser that never opens, keeping the links it was given.
class RefusingBrowser : public connections::LinkOpener {
 public:
  std::expected<int, std::string> open(const std::string& link) override {
    std::lock_guard lock(mutex);
    links.push_back(link);
    return std::unexpected(std::string("no browser here"));
  }
  std::mutex mutex;
  std::vector<std::string> links;
};

// The dashboard's calendar context pointed at a loopback Google that records every request.
class CalendarCommandsTest : public DashboardFixture {
 protected:
  void SetUp() override {
    DashboardFixture::SetUp();
    ASSERT_TRUE(dash_->services && dash_->services->calendar);
    calendar_ = dash_->services->calendar;
    auto handler = [this](const net::Request& request, net::ResponseWriter& writer) -> boost::asio::awaitable<void> {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.method + " " + request.path + " " + request.body);
      }
      net::Response response{200u, {{"Content-Type", "application/json"}}, "{}"};
      (void)co_await writer.send(std::move(response));
    };
    auto server = net::HttpServer::start(runtime_->executor(), std::move(handler));
    ASSERT_TRUE(server);
    server_ = std::move(*server);
    const std::string base = server_->base_url();
    calendar_->endpoints = {base + "/calendar", base + "/token", base + "/revoke", base + "/auth"};
    if (auto github = std::dynamic_pointer_cast<github::GitHubContext>(dash_->services->connections->github)) {
      github->gh = []() -> boost::asio::awaitable<std::optional<std::string>> { co_return std::nullopt; };
    }
    calendar_->browser = browser_;
    secrets_ = calendar_->secrets;
    ASSERT_TRUE(secrets_->set(calendar::kAccountsKey, "ann@example.com,bob@corp.org"));
    ASSERT_TRUE(secrets_->set("google-calendar-refresh:ann@example.com", "ann-refresh"));
    ASSERT_TRUE(secrets_->set("google-calendar-refresh:bob@corp.org", "bob-refresh"));
    ASSERT_TRUE(secrets_->set(calendar::kClientDomainsKey, "corp.org,lab.net"));
    ASSERT_TRUE(secrets_->set("google-client-id:corp.org", "corp-client"));
    ASSERT_TRUE(secrets_->set("google-client-id:lab.net", "lab-client"));
  }
  void TearDown() override {
    if (server_) server_->stop();
  }

  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::shared_ptr<RefusingBrowser> browser_ = std::make_shared<RefusingBrowser>();
  std::shared_ptr<calendar::CalendarContext> calendar_;
  std::shared_ptr<secrets::SecretStore> secrets_;
  std::unique_ptr<net::HttpServer> server_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

TEST_F(CalendarCommandsTest, RowsAreTheAccountsThenTheDomainsWithoutOne) {
  EXPECT_EQ(record("dashboard_connections_get")["calendarRows"],
            Json::parse(R"([{"email":"ann@example.com","domain":"example.com"},)"
                        R"({"email":"bob@corp.org","domain":"corp.org"},{"email":null,"domain":"lab.net"}])"));
}

TEST_F(CalendarCommandsTest, DisconnectRevokesAndForgetsOnlyThatAccount) {
  Json view = record("dashboard_connections_calendar_disconnect", {{"email", "bob@corp.org"}});
  EXPECT_EQ(requests(), std::vector<std::string>{"POST /revoke token=bob-refresh"});
  EXPECT_EQ(view["calendarRows"], Json::parse(R"([{"email":"ann@example.com","domain":"example.com"},)"
                                              R"({"email":null,"domain":"corp.org"},{"email":null,"domain":"lab.net"}])"))
      << "the domain's client stays";
  EXPECT_EQ(secrets_->get("google-calendar-refresh:bob@corp.org").value_or(""), "");
  EXPECT_EQ(secrets_->get(calendar::kAccountsKey), "ann@example.com");

  // An address that is not connected: nothing revoked, nothing changed, the page all the same.
  view = record("dashboard_connections_calendar_disconnect", {{"email", "eve@else.com"}});
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(view["calendarRows"].size(), 3u);
  EXPECT_FALSE(call("dashboard_connections_calendar_disconnect")) << "the address is required";
}

TEST_F(CalendarCommandsTest, ConnectAnswersTheSignInsErrorAsText) {
  // Both domains with a client have an account, so none is chosen without a domain.
  ASSERT_TRUE(secrets_->set(calendar::kClientDomainsKey, "corp.org"));
  for (const Json& args : {Json{{"domain", "nowhere.example"}}, Json::object(), Json{{"domain", nullptr}}}) {
    const Json reply = record("dashboard_connections_calendar_connect", args);
    ASSERT_TRUE(reply.is_string()) << args << " " << reply;
    EXPECT_FALSE(reply.get<std::string>().empty());
  }
  EXPECT_TRUE(requests().empty()) << "no client, no request";
  EXPECT_TRUE(browser_->links.empty());

  const Json refused = record("dashboard_connections_calendar_connect", {{"domain", " Corp.ORG "}});
  ASSERT_TRUE(refused.is_string()) << refused;
  std::lock_guard lock(browser_->mutex);
  ASSERT_EQ(browser_->links.size(), 1u) << "the domain's own client signs in";
  EXPECT_TRUE(browser_->links[0].starts_with(server_->base_url() + "/auth?client_id=corp-client"))
      << browser_->links[0];
}

}  // namespace
}  // namespace zanvel::dashboard
