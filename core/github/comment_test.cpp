#include "core/github/comment.h"

#include "core/connections/consent_held_back_turns_for_tests.h"
#include "core/connections/consent_turns_for_tests.h"
#include "core/github/github_fixture_for_tests.h"

namespace zanvel::github::issue {
namespace {

using Json = nlohmann::json;
using std::chrono::seconds;

class GitHubComment : public testing::GitHubFixture {
 protected:
  void SetUp() override {
    GitHubFixture::SetUp();
    save_token("tok");
    route("/repos/acme/app/issues/42/comments", 201, R"({"html_url":"https://github.com/acme/app/pull/42#c1"})");
    say("please comment", "voice", -seconds(1));
  }
  Json post(std::string ref, std::string text) { return run(comment(*context_, std::move(ref), std::move(text))); }
  // A user turn `after` the clock's time.
  void say(std::string words, std::string conversation, std::chrono::system_clock::duration after = seconds(1)) {
    turns_->record({now_ + after, std::move(words), std::move(conversation)});
  }
  std::size_t posts() {
    std::size_t count = 0;
    for (const auto& request : requests()) count += request.method == "POST";
    return count;
  }
};

TEST_F(GitHubComment, AsksFirstAndPostsOnlyAfterAYesInTheAskingConversation) {
  const auto asked = post("acme/app#42", "Thanks!");
  EXPECT_EQ(asked, Json({{"ask", "Post this on acme/app#42: \"Thanks!\"?"},
                         {"next", "Say the question, wait for the user's answer, and only if they say yes call again "
                                  "with exactly the same arguments."},
                         {"status_note", "Not done yet."}}));
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask")) << "no turn since the question";
  set_now(now_ + seconds(5));
  say("no", "voice");
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask")) << "a no does not confirm";
  say("yes, no wait", "voice");
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask"));
  say("yes", "chat-1");
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask")) << "another conversation's yes";
  EXPECT_EQ(posts(), 0U);

  say("post it on GitHub", "voice");
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask")) << "asked in the voice conversation again";
  say("yes", "voice");
  EXPECT_EQ(post("https://github.com/acme/app/pull/42", "Thanks!"),
            Json({{"done", "Commented on acme/app#42."},
                  {"next", "Tell the user in one short line it's posted."},
                  {"url", "https://github.com/acme/app/pull/42#c1"}}));
  ASSERT_EQ(posts(), 1U);
  EXPECT_EQ(requests().back().body, R"({"body":"Thanks!"})");
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask")) << "a third call asks again";
}

TEST_F(GitHubComment, PostsOnTheAnswersThatSayYesInTheUsersLanguage) {
  int asked = 0;
  for (const auto* table : {&connections::testing::kConsentTurns, &connections::testing::kHeldBackConsentTurns}) {
    for (const auto& turn : *table) {
      context_->language = [language = std::string(turn.language)] { return language; };
      const std::string text = "Thanks " + std::to_string(++asked);
      ASSERT_TRUE(post("acme/app#42", text).contains("ask"));
      set_now(now_ + seconds(2));
      say(turn.words, "voice");
      EXPECT_EQ(post("acme/app#42", text).contains("done"), turn.confirms)
          << '"' << turn.words << "\" in " << turn.language;
    }
  }
}

TEST_F(GitHubComment, TheQuestionAsksForAPlainYesOrNoOnlyInALanguageWithoutAWordTable) {
  const std::string question = "Post this on acme/app#42: \"Thanks!\"?";
  for (const char* language : {"en", "de-CH", "ko", "ar"}) {
    context_->language = [language] { return std::string(language); };
    EXPECT_EQ(post("acme/app#42", "Thanks!")["ask"], question) << language;
  }
  context_->language = [] { return std::string("uk"); };
  EXPECT_EQ(post("acme/app#42", "Thanks!")["ask"],
            question + " Please answer with a plain \"yes\" or \"no\", in English.");
  set_now(now_ + seconds(2));
  say("Yes", "voice");
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("done")) << "an English yes is read in every language";
}

TEST_F(GitHubComment, ATurnAtTheAskOrAfterTheLifetimeDoesNotConfirm) {
  (void)post("acme/app#42", "Thanks!");
  say("yes", "voice", seconds(0));
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask"));
  say("yes", "voice", seconds(1));
  set_now(now_ + seconds(121));
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask")) << "the question had expired";
  EXPECT_EQ(posts(), 0U);
}

TEST_F(GitHubComment, OtherTextOrItemAsksAgainAndLongTextIsQuotedClipped) {
  (void)post("acme/app#42", "Thanks!");
  (void)post("acme/app#43", "Thanks!");
  set_now(now_ + seconds(2));
  say("yes", "voice");
  EXPECT_TRUE(post("acme/app#42", "Thanks!").contains("ask")) << "another item's question replaced it";
  const std::string long_text(301, 'x');
  EXPECT_EQ(post("acme/app#42", long_text)["ask"], "Post this on acme/app#42: \"" + std::string(300, 'x') + "\u2026\"?");
  set_now(now_ + seconds(2));
  say("sure", "voice");
  EXPECT_TRUE(post("acme/app#42", long_text).contains("done"));
  EXPECT_EQ(requests().back().body, Json({{"body", long_text}}).dump());
}

TEST_F(GitHubComment, BadArgumentsAndAFailedPost) {
  EXPECT_EQ(post("nonsense", ""), Json({{"error", "Use owner/repo#number or a github.com issue or pull request URL."}}));
  EXPECT_EQ(post("acme/app#42", ""), Json({{"error", "Pass the comment text."}}));
  route("/repos/acme/app/issues/42/comments", 403, R"({"message":"Resource not accessible"})");
  (void)post("acme/app#42", "hi");
  set_now(now_ + seconds(2));
  say("yes", "voice");
  EXPECT_EQ(post("acme/app#42", "hi"),
            Json({{"error", "GitHub: Resource not accessible: it doesn't exist or the token can't see it"}}));
  EXPECT_TRUE(post("acme/app#42", "hi").contains("ask")) << "trying again starts with a new question";
}

}  // namespace
}  // namespace zanvel::github::issue
