#include "core/github/sign_in.h"

#include "core/github/github_fixture_for_tests.h"
#include "core/github/http.h"

namespace zanvel::github {
namespace {

using Json = nlohmann::json;

class GitHubSignIn : public testing::GitHubFixture {};

TEST_F(GitHubSignIn, TheSavedTokenWinsAndGhIsAskedOncePerReset) {
  save_token("saved");
  gh_token("cli");
  auto saved = run(resolve_token(*context_));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->token, "saved");
  EXPECT_EQ(saved->source, TokenSource::Saved);
  EXPECT_EQ(gh_->lookups, 0) << "gh is not started while a token is saved";

  save_token("");
  auto cli = run(resolve_token(*context_));
  ASSERT_TRUE(cli);
  EXPECT_EQ(cli->token, "cli");
  EXPECT_EQ(cli->source, TokenSource::Cli);
  gh_token(std::nullopt);
  EXPECT_TRUE(run(resolve_token(*context_))) << "the looked-up token stays until a reset";
  EXPECT_EQ(gh_->lookups, 1);

  reset_cached_sign_in(*context_);
  EXPECT_FALSE(run(resolve_token(*context_)));
  gh_token("late");
  EXPECT_FALSE(run(resolve_token(*context_))) << "a later gh sign-in waits for the next reset";
  EXPECT_EQ(gh_->lookups, 2);
  gh_token("");
  reset_cached_sign_in(*context_);
  EXPECT_FALSE(run(resolve_token(*context_))) << "an empty token is none";
}

TEST_F(GitHubSignIn, AGitHubThatCannotBeReachedIsReportedAsSuchAndNotAsARefusal) {
  save_token("good");
  context_->api_base = "http://127.0.0.1:1";  // nothing listens there
  auto saved = run(github::save_token(*context_, "other"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Could not reach GitHub: ")) << saved.error();
  EXPECT_EQ(secrets_->get(kTokenSecret), "good") << "the older token is back";
  const Json connected = run(github::connect(*context_));
  EXPECT_TRUE(connected["error"].get<std::string>().starts_with("A GitHub token is there but GitHub could not be reached: "))
      << connected;
  EXPECT_EQ(token_check_failure({"the token was refused (Bad credentials); reconnect GitHub", 401}),
            "GitHub refused the token: the token was refused (Bad credentials); reconnect GitHub");
}

TEST_F(GitHubSignIn, SavingTriesTheTokenAndRollsBackARefusedOne) {
  route("/user", 401, R"({"message":"Bad credentials"})");
  auto refused_first = run(github::save_token(*context_, "  bad  "));
  ASSERT_FALSE(refused_first);
  EXPECT_EQ(refused_first.error(), "GitHub refused the token: the token was refused (Bad credentials); reconnect GitHub");
  EXPECT_FALSE(secrets_->get(kTokenSecret));
  ASSERT_EQ(requests().size(), 1U);
  EXPECT_EQ(requests()[0].headers.get("Authorization"), "Bearer bad") << "the token is trimmed";

  route("/user", 200, R"({"login":"uma"})");
  EXPECT_TRUE(run(github::save_token(*context_, "good\n")));
  EXPECT_EQ(secrets_->get(kTokenSecret), "good");

  route("/user", 401, R"({"message":"Bad credentials"})");
  EXPECT_FALSE(run(github::save_token(*context_, "worse")));
  EXPECT_EQ(secrets_->get(kTokenSecret), "good") << "the older token is back";

  clear_requests();
  EXPECT_TRUE(run(github::save_token(*context_, "   ")));
  EXPECT_FALSE(secrets_->get(kTokenSecret));
  EXPECT_TRUE(requests().empty());
}

TEST_F(GitHubSignIn, TheLoginIsCachedUntilForgottenAndMustBeAString) {
  save_token("tok");
  route("/user", 200, R"({"login":"uma"})");
  EXPECT_EQ(run(http::viewer_login(*context_)).value_or(""), "uma");
  EXPECT_EQ(run(http::viewer_login(*context_)).value_or(""), "uma");
  EXPECT_EQ(requests().size(), 1U);
  for (const char* body : {R"({})", R"({"login":null})", R"({"login":5})"}) {
    forget_login(*context_);
    route("/user", 200, body);
    auto login = run(http::viewer_login(*context_));
    ASSERT_FALSE(login) << body;
    EXPECT_EQ(login.error().message, "GitHub didn't say who the token belongs to");
  }
}

TEST_F(GitHubSignIn, ConnectRepliesForEachSourceAndOpensTheTokenPageWithoutOne) {
  auto opened = run(connect(*context_));
  EXPECT_EQ(opened["done"], "Opened GitHub's token page.");
  EXPECT_TRUE(opened.contains("next"));
  ASSERT_EQ(opener_->links().size(), 1U);
  EXPECT_EQ(opener_->links()[0], "https://github.com/settings/personal-access-tokens/new");

  context_->browser.reset();
  EXPECT_EQ(run(connect(*context_)),
            Json({{"error", "Could not open GitHub's token page: Browser opener is not wired in this environment."}}));

  route("/user", 200, R"({"login":"uma"})");
  gh_token("cli");
  EXPECT_EQ(run(connect(*context_)), Json({{"done", "GitHub is connected as uma through the GitHub CLI sign-in."}}));
  save_token("saved");
  clear_requests();
  EXPECT_EQ(run(connect(*context_)), Json({{"done", "GitHub is connected as uma."}}));
  EXPECT_EQ(requests().size(), 1U) << "connect fetches the login afresh";

  route("/user", 401, R"({"message":"Bad credentials"})");
  EXPECT_EQ(run(connect(*context_))["error"],
            "A GitHub token is there but GitHub refused it: the token was refused (Bad credentials); reconnect "
            "GitHub. Ask the user to paste a new token in Dashboard \u2192 Connections.");
}

TEST_F(GitHubSignIn, GhIsAskedAgainOnlyOnceItsSignInChanged) {
  auto stamp = std::make_shared<std::string>("first");
  context_->gh_stamp = [stamp] { return *stamp; };
  gh_token("cli");
  EXPECT_EQ(run(resolve_token(*context_)).value_or(ResolvedToken{}).token, "cli");
  forget_changed_gh_sign_in(*context_);
  gh_token("other");
  EXPECT_EQ(run(resolve_token(*context_)).value_or(ResolvedToken{}).token, "cli") << "gh's sign-in did not change";
  EXPECT_EQ(gh_->lookups, 1);

  *stamp = "second";
  forget_changed_gh_sign_in(*context_);
  EXPECT_EQ(run(resolve_token(*context_)).value_or(ResolvedToken{}).token, "other");
  EXPECT_EQ(gh_->lookups, 2);
  gh_token(std::nullopt);
  *stamp = "third";
  forget_changed_gh_sign_in(*context_);
  EXPECT_FALSE(run(resolve_token(*context_))) << "a signed-out gh gives no token";
  forget_changed_gh_sign_in(*context_);
  EXPECT_FALSE(run(resolve_token(*context_)));
  EXPECT_EQ(gh_->lookups, 3) << "a lookup without a token is kept too";
}

TEST_F(GitHubSignIn, TheLoginIsKeptOnlyForTheTokenItWasFoundFor) {
  route("/user", 200, R"({"login":"uma"})");
  save_token("first");
  EXPECT_EQ(run(http::viewer_login(*context_)).value_or(""), "uma");
  EXPECT_EQ(run(http::viewer_login(*context_)).value_or(""), "uma");
  ASSERT_EQ(requests().size(), 1U);

  // Another holder of the item saves another token; this store sees it after a reload.
  auto other = secrets::SecretStore::open(scratch_.path(), secrets::StoreMode::Selftest);
  ASSERT_TRUE(other->set(kTokenSecret, "second"));
  secrets_->reload();
  route("/user", 200, R"({"login":"ida"})");
  EXPECT_EQ(run(http::viewer_login(*context_)).value_or(""), "ida");
  ASSERT_EQ(requests().size(), 2U);
  EXPECT_EQ(requests()[1].headers.get("Authorization"), "Bearer second");
}

TEST(GhSignInStamp, ChangesWithGhsFilesAndTokenVariables) {
  util::testing::ScratchDir folder;
  util::testing::ScopedEnv config{"GH_CONFIG_DIR", folder.path().string()};
  util::testing::ScopedEnv token{"GH_TOKEN", std::nullopt};
  std::vector<std::string> stamps = {gh_sign_in_stamp()};
  EXPECT_EQ(gh_sign_in_stamp(), stamps.back()) << "nothing changed";
  folder.write("hosts.yml", "github.com:\n  user: uma\n");
  stamps.push_back(gh_sign_in_stamp());
  folder.write("hosts.yml", "github.com:\n  user: ida-longer\n");
  stamps.push_back(gh_sign_in_stamp());
  folder.write("config.yml", "version: 1\n");
  stamps.push_back(gh_sign_in_stamp());
  std::filesystem::remove(folder.path() / "hosts.yml");
  stamps.push_back(gh_sign_in_stamp());
  {
    util::testing::ScopedEnv set{"GH_TOKEN", "env-token"};
    stamps.push_back(gh_sign_in_stamp());
    EXPECT_EQ(stamps.back().find("env-token"), std::string::npos) << "the token's text stays out";
  }
  for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_NE(stamps[i], stamps[i - 1]) << "step " << i;
  EXPECT_EQ(gh_sign_in_stamp(), stamps[stamps.size() - 2]);
}

}  // namespace
}  // namespace zanvel::github
