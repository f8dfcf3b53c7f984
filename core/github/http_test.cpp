#include "core/github/http.h"

#include <cstdlib>
#include <fstream>

#include "core/github/github_fixture_for_tests.h"
#include "core/github/text.h"

namespace zanvel::github {
namespace {

using Json = nlohmann::json;

class GitHubHttp : public testing::GitHubFixture {
 protected:
  void SetUp() override {
    GitHubFixture::SetUp();
    save_token("tok");
  }
};

TEST_F(GitHubHttp, MapsEveryStatusAndBodyToOneResult) {
  struct Case {
    unsigned status;
    std::string body;
    bool array;
    std::optional<Json> result;
    std::string message;
    std::optional<std::uint16_t> error_status;
  };
  const std::vector<Case> cases{
      {200, R"({"a":1})", false, Json{{"a", 1}}, "", std::nullopt},
      {204, "", false, Json::object(), "", std::nullopt},
      {204, "", true, std::nullopt, "unexpected reply", std::nullopt},
      {200, "null", false, std::nullopt, "unexpected reply", std::nullopt},
      {200, "null", true, std::nullopt, "unexpected reply", std::nullopt},
      {200, "[1]", true, Json::array({1}), "", std::nullopt},
      {404, R"({"message":"Not Found"})", false, std::nullopt, "Not Found: it doesn't exist or the token can't see it", 404},
      {404, "<html>gone</html>", false, std::nullopt, "HTTP 404: it doesn't exist or the token can't see it", 404},
      {403, R"({"message":"API Rate Limit exceeded"})", false, std::nullopt, "rate limited, try again in a few minutes", 403},
      {403, R"({"message":"Forbidden"})", false, std::nullopt, "Forbidden: it doesn't exist or the token can't see it", 403},
      {401, R"({"message":"Bad credentials"})", false, std::nullopt, "the token was refused (Bad credentials); reconnect GitHub", 401},
      {500, R"({"message":"boom"})", false, std::nullopt, "boom", 500},
      {502, "", false, std::nullopt, "HTTP 502", 502},
      {429, R"({"message":"rate limit"})", false, std::nullopt, "rate limit", 429},
      {404, R"({"message":""})", false, std::nullopt, ": it doesn't exist or the token can't see it", 404},
  };
  for (const auto& c : cases) {
    route("/thing", c.status, c.body);
    auto got = run(c.array ? http::get_array(*context_, "thing", {}) : http::get_object(*context_, "thing", {}));
    const std::string label = std::to_string(c.status) + " " + c.body;
    if (c.result) {
      ASSERT_TRUE(got) << label << ": " << got.error().message;
      EXPECT_EQ(*got, *c.result) << label;
    } else {
      ASSERT_FALSE(got) << label;
      EXPECT_EQ(got.error().message, c.message) << label;
      EXPECT_EQ(got.error().status, c.error_status) << label;
    }
  }
  route("/thing", 200, "not json");
  auto bad = run(http::get_object(*context_, "thing", {}));
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().message.empty());
  EXPECT_FALSE(bad.error().status);
}

TEST_F(GitHubHttp, JoinsBaseAndPathAndEncodesTheQueryInOrder) {
  EXPECT_EQ(http::form_query({{"q", "is:open is:pr author:@me archived:false"}, {"per_page", "15"}}),
            "q=is%3Aopen+is%3Apr+author%3A%40me+archived%3Afalse&per_page=15");
  EXPECT_EQ(http::form_query({{"k", "*-._~/\xC3\xA9"}}), "k=*-._%7E%2F%C3%A9");
  route("/user", 200, R"({"login":"uma"})");
  const std::string base = context_->api_base;
  for (const auto& [api_base, path] : std::vector<std::pair<std::string, std::string>>{
           {base + "/", "/user"}, {base, "user"}, {base + "//", "//user"}}) {
    context_->api_base = api_base;
    EXPECT_TRUE(run(http::get_object(*context_, path, {}))) << api_base << " " << path;
  }
  context_->api_base = base;
  (void)run(http::get_object(*context_, "user", {{"a", "b c"}}));
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 4U);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sent[i].target, "/user");
  EXPECT_EQ(sent[3].target, "/user?a=b+c");
}

TEST_F(GitHubHttp, SendsTheFixedHeadersAndABodyOnlyWhenGiven) {
  route("/user", 200, "{}");
  route("/c", 201, R"({"html_url":"u"})");
  (void)run(http::get_object(*context_, "user", {}));
  (void)run(http::send(*context_, "POST", "c", {}, Json{{"body", "Thanks!"}}));
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].headers.get("Authorization"), "Bearer tok");
  EXPECT_EQ(sent[0].headers.get("Accept"), "application/vnd.github+json");
  EXPECT_EQ(sent[0].headers.get("X-GitHub-Api-Version"), "2022-11-28");
  EXPECT_EQ(sent[0].headers.get("User-Agent"), "Zanvel");
  EXPECT_FALSE(sent[0].headers.get("Content-Type"));
  EXPECT_EQ(sent[0].body, "");
  EXPECT_EQ(sent[1].method, "POST");
  EXPECT_EQ(sent[1].headers.get("Content-Type"), "application/json");
  EXPECT_EQ(sent[1].body, R"({"body":"Thanks!"})");
}

TEST_F(GitHubHttp, RefusesWithoutTokenBadMethodOrAnUnsafeTokenBeforeSending) {
  auto bad_method = run(http::send(*context_, "GE T", "user", {}, std::nullopt));
  ASSERT_FALSE(bad_method);
  EXPECT_EQ(bad_method.error().message, "invalid HTTP method");
  save_token("t\x01k");
  EXPECT_FALSE(run(http::get_object(*context_, "user", {})));
  save_token("");
  auto none = run(http::get_object(*context_, "user", {}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "GitHub isn't connected");
  EXPECT_TRUE(requests().empty());
}

TEST(GitHubText, ClipsByCharactersAndReadsLabelsAndArguments) {
  EXPECT_EQ(clip(std::string(301, 'a'), 300), std::string(300, 'a') + "\u2026");
  EXPECT_EQ(clip(std::string(300, 'a'), 300), std::string(300, 'a'));
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(clip(wide, 300), wide);
  const auto labels = Json::parse(R"({"labels":[{"name":"docs"},"x",{"id":3},{"name":5},{"name":"ui"}]})");
  EXPECT_EQ(label_names(labels), (std::vector<std::string>{"docs", "ui"}));
  EXPECT_TRUE(label_names(Json{{"labels", "no"}}).empty());
  EXPECT_EQ(arg_text(Json{{"ref", "  acme/app#7 \n"}}, "ref"), "acme/app#7");
  EXPECT_EQ(arg_text(Json{{"ref", 7}}, "ref"), "");
  EXPECT_EQ(arg_text(Json::array(), "ref"), "");
}

}  // namespace
}  // namespace zanvel::github

namespace zanvel::github {
namespace {

// Debian's gh with a scratch configuration folder.
class GhLookup : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    ::setenv("GH_CONFIG_DIR", scratch_.path().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("GH_CONFIG_DIR"); }
  std::optional<std::string> lookup() {
    auto got = runtime::testing::run_bounded(*runtime_, http::gh_auth_token("github.com"));
    EXPECT_TRUE(got) << got.error();
    return got ? *got : std::nullopt;
  }
  util::testing::ScratchDir scratch_;
};

TEST_F(GhLookup, GivesTheSignInsTokenAndNoneWhenSignedOut) {
  EXPECT_EQ(lookup(), std::nullopt);
  {
    std::ofstream hosts(scratch_.path() / "hosts.yml");
    hosts << "github.com:\n    oauth_token: gho_scratchtoken\n    user: uma\n    git_protocol: https\n";
  }
  EXPECT_EQ(lookup(), "gho_scratchtoken");
}

}  // namespace
}  // namespace zanvel::github
