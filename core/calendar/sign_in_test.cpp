#include "core/calendar/sign_in.h"

#include <cstdlib>
#include <fstream>

#include <boost/url/parse.hpp>

#include "core/calendar/calendar_fixture_for_tests.h"
#include "core/calendar/http.h"
#include "core/calendar/selftest_browser.h"
#include "core/secrets/secret_backend.h"
#include "core/util/base64.h"
#include "core/util/pkce.h"

namespace zanvel::calendar::oauth {
namespace {

using namespace std::chrono_literals;

class CalendarSignIn : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    context_->browser = std::make_shared<mock::RedirectBrowser>(runtime_->executor());
  }
  Json connect_now(std::optional<std::string> hint = std::nullopt, std::optional<std::string> domain = std::nullopt) {
    return run(connect_account(*context_, std::move(hint), std::move(domain)));
  }
  // The parameters of the consent page the opener was given, in order.
  std::vector<std::pair<std::string, std::string>> consent_params() {
    const auto links = opener_->links();
    EXPECT_EQ(links.size(), 1U);
    std::vector<std::pair<std::string, std::string>> params;
    if (links.empty()) return params;
    const auto url = boost::urls::parse_uri(links.back());
    for (const auto& param : url->params()) params.emplace_back(param.key, param.value);
    return params;
  }
  void record_links() {
    opener_->refuse_with("stopped here");
    context_->browser = opener_;
  }
};

TEST(CalendarVerifier, DrawsFromTheSixtySixUnreservedCharacters) {
  const auto first = random_verifier(64);
  const auto second = random_verifier(64);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 64U);
  EXPECT_EQ(first->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
            std::string::npos);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(random_verifier(24)->size(), 24U);
  EXPECT_EQ(util::code_challenge(*first).size(), 43U);
}

TEST(CalendarAuthorizationUrl, ListsTheParametersInOrderAfterAnExistingQuery) {
  const AuthorizationRequest request{"id 1", "http://127.0.0.1:5000", "chal", "st~", "Me@Corp.com", "corp.com"};
  EXPECT_EQ(authorization_url("https://accounts.example/o/oauth2/v2/auth?x=1", request),
            "https://accounts.example/o/oauth2/v2/auth?x=1&client_id=id+1&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000"
            "&response_type=code&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.events+openid+email"
            "&code_challenge=chal&code_challenge_method=S256&access_type=offline&prompt=consent&state=st%7E"
            "&login_hint=Me%40Corp.com&hd=corp.com");
  AuthorizationRequest consumer = request;
  consumer.login_hint.reset();
  consumer.hosted_domain = "gmail.com";
  EXPECT_TRUE(authorization_url("https://a.example/auth", consumer)->ends_with("&state=st%7E"));
  EXPECT_FALSE(authorization_url("not a url", request));
}

TEST_F(CalendarSignIn, TheClientIsChosenByTheHintTheDomainOrTheOneDomainWithoutAnAccount) {
  record_links();
  connect("me@a.com", "r");
  store(kClientDomainsKey, "a.com,b.com");
  store("google-client-id:a.com", "id-a");
  store("google-client-id:b.com", "id-b");
  struct Case {
    std::optional<std::string> hint;
    std::optional<std::string> domain;
    std::string client_id;
    std::optional<std::string> hd;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "id-b", "b.com"},
      {" Other@A.COM ", std::nullopt, "id-a", "a.com"},
      {std::nullopt, "A.com", "id-a", "a.com"},
      {"", "b.com", "id-b", "b.com"},
  };
  for (const auto& c : cases) {
    opener_->clear();
    const auto answer = connect_now(c.hint, c.domain);
    EXPECT_EQ(answer, (Json{{"error", "Could not open browser for Google sign-in: stopped here"}}));
    std::map<std::string, std::string> params;
    for (auto& [name, value] : consent_params()) params.emplace(name, value);
    EXPECT_EQ(params["client_id"], c.client_id) << c.hint.value_or("-") << c.domain.value_or("-");
    EXPECT_EQ(params.contains("hd") ? std::optional(params["hd"]) : std::nullopt, c.hd);
    if (c.hint && !c.hint->empty()) {
      EXPECT_EQ(params["login_hint"], "other@a.com");
    } else {
      EXPECT_FALSE(params.contains("login_hint"));
    }
  }
}

TEST_F(CalendarSignIn, WithoutAClientTheAnswerSaysHowToAddOne) {
  const std::string tail =
      " yet. Set one up first: Zanvel --set-google-client <downloaded client file> <Workspace domain, or gmail.com>.";
  EXPECT_EQ(connect_now(), (Json{{"error", "Zanvel has no Google sign-in client" + tail}}));
  store(kClientDomainsKey, "a.com,b.com");
  EXPECT_EQ(connect_now(), (Json{{"error", "Zanvel has no Google sign-in client" + tail}})) << "two open domains";
  EXPECT_EQ(connect_now("me@c.org"), (Json{{"error", "Zanvel has no Google sign-in client for c.org" + tail}}));
  EXPECT_EQ(connect_now("nobody"), (Json{{"error", "Zanvel has no Google sign-in client" + tail}}));
}

TEST_F(CalendarSignIn, AWholeSignInSavesTheAccountItsTokenAndCachesTheAccessToken) {
  store("google-client-id:corp.com", "id-corp");
  store(kAccountsKey, "first@x.com");
  change_mock([](mock::MockGoogleState& state) { state.code_grant_account = "Boss@Corp.com"; });
  EXPECT_EQ(connect_now("boss@corp.com"), (Json{{"done", "Google Calendar boss@corp.com is connected."}}));
  EXPECT_EQ(stored(kAccountsKey), "first@x.com,boss@corp.com");
  EXPECT_EQ(stored(secret_name(kRefreshPrefix, "boss@corp.com")), mock::kMockCodeRefresh);
  {
    const std::lock_guard lock(context_->mutex);
    ASSERT_TRUE(context_->state.tokens.contains("boss@corp.com"));
    EXPECT_EQ(context_->state.tokens["boss@corp.com"].access_token, mock::kMockCodeAccess);
    EXPECT_EQ(context_->state.tokens["boss@corp.com"].expires_at, now_ + 3600s);
  }
  EXPECT_EQ(connect_now("boss@corp.com"), (Json{{"done", "Google Calendar boss@corp.com is connected."}}));
  EXPECT_EQ(stored(kAccountsKey), "first@x.com,boss@corp.com") << "a reconnected account keeps its place";
}

TEST_F(CalendarSignIn, ABrowserThatNeverComesBackEndsInTheUnfinishedAnswer) {
  store("google-client-id:corp.com", "id-corp");
  opener_->refuse_with(std::nullopt);
  context_->browser = opener_;
  context_->sign_in_wait = 200ms;
  EXPECT_EQ(connect_now("me@corp.com"), (Json{{"error", "Google sign-in didn't finish within 3 minutes."}}));
  EXPECT_FALSE(stored(kAccountsKey));
}

// The folder's items, with writes refused while `refuse` is set.
class RefusingBackend : public secrets::SecretBackend {
 public:
  explicit RefusingBackend(std::filesystem::path folder) : files_(std::move(folder)) {}
  std::expected<std::optional<std::string>, secrets::SecretError> read(std::string_view name) override {
    return files_.read(name);
  }
  std::expected<void, secrets::SecretError> write(std::string_view name, std::string_view bytes) override {
    if (refuse) return std::unexpected(secrets::SecretError{"disk full"});
    return files_.write(name, bytes);
  }
  std::expected<void, secrets::SecretError> remove(std::string_view name) override { return files_.remove(name); }
  std::expected<void, secrets::SecretError> keep_aside(std::string_view name, std::string_view bytes,
                                                       std::string_view reason) override {
    return files_.keep_aside(name, bytes, reason);
  }
  std::atomic<bool> refuse{false};

 private:
  secrets::FileBackend files_;
};

class CalendarExchange : public testing::CalendarFixture {
 protected:
  Json exchange() {
    use_stub();
    return run(exchange_code(*context_, GoogleClient{"cid", ""}, "code/1", "verifier", "http://127.0.0.1:9"));
  }
};

TEST_F(CalendarExchange, TokenRepliesWithoutALastingGrantAreRefused) {
  struct Case {
    Reply reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{200, "application/json", R"({"refresh_token":"r"})"},
       "Google didn't return a lasting sign-in: missing access_token"},
      {{400, "application/json", R"({"error":"invalid_grant"})"}, "Google didn't return a lasting sign-in: invalid_grant"},
      {{400, "application/json", R"({"error":"invalid_grant","error_description":"Bad code"})"},
       "Google didn't return a lasting sign-in: Bad code"},
      {{400, "application/json", R"({"error":"x","error_description":5})"},
       "Google didn't return a lasting sign-in: unknown"},
      {{500, "text/html", "<p>down</p>"}, "Google didn't return a lasting sign-in: unknown"},
      {{200, "application/json", R"({"access_token":"a","refresh_token":"r"})"},
       "Signed in, but Google didn't say which calendar it is. Try again."},
  };
  for (const auto& c : cases) {
    stub_reply(c.reply);
    EXPECT_EQ(exchange(), (Json{{"error", c.error}})) << c.reply.body;
  }
  EXPECT_FALSE(stored(kAccountsKey));
  const auto requests = stub_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].body,
            "grant_type=authorization_code&code=code%2F1&code_verifier=verifier&client_id=cid&client_secret="
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9");
  EXPECT_EQ(requests.back().target, "/api/events?maxResults=1") << "the summary is asked without an id_token";
}

TEST_F(CalendarExchange, TheCalendarTitleNamesTheAccountWithoutAnIdTokenAndAFailedSaveIsReported) {
  use_stub();
  auto backend = std::make_shared<RefusingBackend>(scratch_.path());
  context_->secrets = secrets::SecretStore::open_with("zanvel-secrets.selftest", backend);
  store(kClientDomainsKey, "x.com");
  stub_reply({200, "application/json", R"({"access_token":"a","refresh_token":"r","summary":"Me@X.com"})"});
  EXPECT_EQ(run(exchange_code(*context_, GoogleClient{"cid", ""}, "c", "v", "http://127.0.0.1:9")),
            (Json{{"done", "Google Calendar me@x.com is connected."}}));
  EXPECT_EQ(stored(secret_name(kRefreshPrefix, "me@x.com")), "r");
  {
    const std::lock_guard lock(context_->mutex);
    EXPECT_EQ(context_->state.tokens["me@x.com"].expires_at, now_ + 3000s) << "no expires_in: 3000 s";
  }

  backend->refuse = true;
  stub_reply({200, "application/json", R"({"access_token":"a","refresh_token":"r2","summary":"new@x.com"})"});
  const auto answer = run(exchange_code(*context_, GoogleClient{"cid", ""}, "c", "v", "http://127.0.0.1:9"));
  ASSERT_TRUE(answer.contains("error")) << answer.dump();
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("Could not save the Google sign-in: ")) << answer.dump();
  EXPECT_EQ(stored(kAccountsKey), "me@x.com");
}

TEST(CalendarIdToken, TheEmailClaimNamesTheAccount) {
  const auto token = [](const std::string& claims) {
    return Json{{"id_token", "e30." +
                                 util::base64_encode(claims, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) +
                                 ".sig"}};
  };
  EXPECT_EQ(id_token_email(token(R"({"email":" Me@X.com"})")), "me@x.com");
  EXPECT_FALSE(id_token_email(token(R"({"email":"plain"})")));
  EXPECT_FALSE(id_token_email(token(R"({"sub":"1"})")));
  EXPECT_FALSE(id_token_email(token("not json")));
  EXPECT_FALSE(id_token_email(Json{{"id_token", "no-dots"}}));
  EXPECT_FALSE(id_token_email(Json::object()));
}

}  // namespace
}  // namespace zanvel::calendar::oauth

namespace zanvel::calendar::oauth {
namespace {

// The desktop's own opener: an xdg-open on PATH that hands the consent page to curl, which
// follows the loopback consent page's redirect back to the sign-in's listener.
class CalendarDesktopSignIn : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    auto handler = [](const net::Request& request, net::ResponseWriter& writer) -> boost::asio::awaitable<void> {
      const std::string back = request.query_value("redirect_uri").value_or("") + "/?code=4%2F0Ab&state=" +
                               http::url_encode_component(request.query_value("state").value_or(""));
      net::Response response{302, {}, {}};
      response.headers.add("Location", back);
      (void)co_await writer.send(std::move(response));
    };
    auto consent = net::HttpServer::start(runtime_->executor(), handler);
    ASSERT_TRUE(consent);
    consent_ = std::move(*consent);
    const auto bin = scratch_.path() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n(curl -s -L -o /dev/null \"$1\" &)\nexit 0\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    consent_.reset();
    CalendarFixture::TearDown();
  }
  std::unique_ptr<net::HttpServer> consent_;
  std::string old_path_;
};

TEST_F(CalendarDesktopSignIn, ARealOpenerAndABrowserThatFollowsTheRedirectConnectTheAccount) {
  context_->browser = connections::desktop_link_opener();
  context_->endpoints.auth_url = consent_->base_url() + "/o/oauth2/v2/auth";
  store("google-client-id:corp.com", "id-corp");
  change_mock([](mock::MockGoogleState& state) { state.code_grant_account = "boss@corp.com"; });
  const Json answer = run(connect_account(*context_, std::string("boss@corp.com"), std::nullopt));
  EXPECT_EQ(answer, (Json{{"done", "Google Calendar boss@corp.com is connected."}}));
  EXPECT_EQ(stored(kAccountsKey), "boss@corp.com");
}

}  // namespace
}  // namespace zanvel::calendar::oauth
