#include "core/github/read_tools.h"

#include <atomic>

#include "core/github/github_fixture_for_tests.h"
#include "core/net/test_loop.h"
#include "core/runtime/task.h"

namespace zanvel::github::read {
namespace {

using Json = nlohmann::json;

class GitHubReadTools : public testing::GitHubFixture {
 protected:
  void SetUp() override {
    GitHubFixture::SetUp();
    save_token("tok");
  }
  Json call_tool(std::string tool, Json args = Json::object()) {
    return run(call(*context_, std::move(tool), std::move(args)));
  }
};

TEST_F(GitHubReadTools, WithoutATokenNoToolButConnectSendsAnything) {
  save_token("");
  for (const char* tool : {"github_inbox", "github_search", "github_my_work", "github_read", "github_comment"}) {
    EXPECT_EQ(call_tool(tool, Json{{"query", "x"}, {"ref", "acme/app#1"}, {"text", "t"}}),
              Json({{"error", "GitHub isn't connected. Offer to connect it (github_connect)."}}))
        << tool;
  }
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(call_tool("github_connect").contains("done"));
}

TEST_F(GitHubReadTools, InboxEntriesTakeTheirRefFromANumericLastSegment) {
  route("/notifications", 200, R"([
    {"repository":{"full_name":"acme/app"},"subject":{"title":"Fix","type":"PullRequest","url":"https://api.github.com/repos/acme/app/pulls/42"},"reason":"review_requested","updated_at":"t","unread":true},
    {"repository":{"full_name":"acme/app"},"subject":{"title":"C","type":"Commit","url":"https://api.github.com/repos/acme/app/commits/abc1"},"reason":"mention"},
    {"repository":{"full_name":"acme/app"},"subject":{"title":"R","type":"Release","url":"https://api.github.com/repos/acme/app/releases/+77"}},
    {"repository":{"full_name":"acme/app"},"subject":{"title":null,"url":"https://x/"}},
    {"subject":"odd"}])");
  const auto inbox = call_tool("github_inbox", Json{{"all", "true"}});
  EXPECT_EQ(requests().back().target, "/notifications?all=false&per_page=20") << "only the literal true asks for all";
  const auto& entries = inbox["notifications"];
  ASSERT_EQ(entries.size(), 5U);
  EXPECT_EQ(entries[0], Json({{"kind", "PullRequest"}, {"reason", "review_requested"}, {"ref", "acme/app#42"},
                              {"repo", "acme/app"}, {"title", "Fix"}, {"unread", true}, {"when", "t"}}));
  EXPECT_FALSE(entries[1].contains("ref"));
  EXPECT_EQ(entries[2]["ref"], "acme/app#+77");
  EXPECT_FALSE(entries[3].contains("ref"));
  EXPECT_TRUE(entries[3]["title"].is_null());
  EXPECT_EQ(entries[4], Json({{"kind", ""}, {"reason", ""}, {"repo", ""}, {"title", ""}, {"unread", false}, {"when", ""}}));

  route("/notifications", 200, "[]");
  EXPECT_EQ(call_tool("github_inbox"), Json({{"note", "No unread notifications."}, {"notifications", Json::array()}}));
  EXPECT_EQ(call_tool("github_inbox", Json{{"all", true}}),
            Json({{"note", "No notifications."}, {"notifications", Json::array()}}));
  EXPECT_EQ(requests().back().target, "/notifications?all=true&per_page=20");
}

TEST_F(GitHubReadTools, SearchPicksRepositoriesByKindAndBuildsIssueEntries) {
  route("/search/repositories", 200,
        R"({"items":[{"full_name":"acme/app","description":null,"stargazers_count":12,"html_url":"u"},{}],"total_count":2})");
  route("/search/issues", 200, R"({"items":[
    {"repository_url":"https://api.github.com/repos/acme/app","number":42,"title":"Fix","pull_request":null,"labels":[{"name":"bug"},"x"]},
    {"repository_url":"nowhere","title":"I","draft":true},
    {"repository_url":"https://api.github.com/repos/acme/app","number":7,"pull_request":{},"draft":true}]})");
  EXPECT_EQ(call_tool("github_search", Json{{"query", "   "}}), Json({{"error", "Pass a search query."}}));
  EXPECT_TRUE(requests().empty());
  for (const char* kind : {"Repos", "repositories", "repo"}) {
    const auto repos = call_tool("github_search", Json{{"query", "app"}, {"kind", kind}});
    ASSERT_EQ(repos["repos"].size(), 2U) << kind;
    EXPECT_EQ(repos["total"], 2);
    EXPECT_TRUE(repos["repos"][0]["description"].is_null());
    EXPECT_EQ(repos["repos"][1], Json({{"description", ""}, {"language", ""}, {"repo", ""}, {"stars", 0},
                                       {"updated", ""}, {"url", ""}}));
  }
  EXPECT_EQ(requests().back().target, "/search/repositories?q=app&per_page=10");
  for (const char* kind : {"rep", "pulls", ""}) {
    const auto results = call_tool("github_search", Json{{"query", "is:pr label:bug"}, {"kind", kind}})["results"];
    ASSERT_EQ(results.size(), 3U) << kind;
    EXPECT_EQ(results[0]["ref"], "acme/app#42");
    EXPECT_EQ(results[0]["kind"], "pull request");
    EXPECT_EQ(results[0]["draft"], false);
    EXPECT_EQ(results[0]["labels"], Json::array({"bug"}));
    EXPECT_EQ(results[1]["ref"], "#");
    EXPECT_EQ(results[1]["kind"], "issue");
    EXPECT_FALSE(results[1].contains("draft"));
    EXPECT_EQ(results[2]["draft"], true);
  }
  EXPECT_EQ(requests().back().target, "/search/issues?q=is%3Apr+label%3Abug&per_page=10&sort=updated");
}

TEST_F(GitHubReadTools, MyWorkRunsThreeSearchesAndOneFailureGivesOnlyTheError) {
  const auto item = [](int number) {
    return R"({"items":[{"repository_url":"https://api.github.com/repos/acme/app","number":)" + std::to_string(number) + "}]}";
  };
  route("/search/issues?q=is%3Aopen+is%3Apr+review-requested%3A%40me+archived%3Afalse&per_page=15&sort=updated", 200, item(1));
  route("/search/issues?q=is%3Aopen+is%3Apr+author%3A%40me+archived%3Afalse&per_page=15&sort=updated", 200, item(2));
  route("/search/issues?q=is%3Aopen+is%3Aissue+assignee%3A%40me+archived%3Afalse&per_page=15&sort=updated", 200,
        R"({"items":[]})");
  const auto work = call_tool("github_my_work");
  EXPECT_EQ(work["review_requested"][0]["ref"], "acme/app#1");
  EXPECT_EQ(work["my_pull_requests"][0]["ref"], "acme/app#2");
  EXPECT_EQ(work["assigned_issues"], Json::array());
  EXPECT_EQ(requests().size(), 3U);

  route("/search/issues?q=is%3Aopen+is%3Apr+author%3A%40me+archived%3Afalse&per_page=15&sort=updated", 500,
        R"({"message":"boom"})");
  EXPECT_EQ(call_tool("github_my_work"), Json({{"error", "GitHub: boom"}}));
}

// Replies held until released; each handler's frame keeps them alive to its end.
struct HeldReplies {
  std::atomic<int> arrived{0};
  std::atomic<int> answered{0};
  net::testing::Signal all_in;
  net::testing::Signal release;
  net::testing::Signal all_answered;
};

boost::asio::awaitable<void> answer_when_released(std::shared_ptr<HeldReplies> held, net::ResponseWriter& writer) {
  if (++held->arrived == 3) held->all_in.set();
  co_await held->release.wait_async();
  net::Response empty_list{200, {{"Content-Type", "application/json"}}, R"({"items":[]})"};
  (void)co_await writer.send(std::move(empty_list));
  if (++held->answered == 3) held->all_answered.set();
}

// The stub holds every reply until the three searches are all in, so they must be on the wire at
// once; the call, cancelled then, ends without waiting for any reply: all three were stopped.
TEST_F(GitHubReadTools, MyWorkSendsItsSearchesAtOnceAndACancelledCallStopsAllThree) {
  auto held = std::make_shared<HeldReplies>();
  auto holding = [held](const net::Request&, net::ResponseWriter& writer) { return answer_when_released(held, writer); };
  auto server = net::HttpServer::start(runtime_->executor(), std::move(holding));
  ASSERT_TRUE(server);
  context_->api_base = (*server)->base_url();

  auto task = runtime::spawn(runtime_->executor(), call(*context_, "github_my_work", Json::object()));
  ASSERT_TRUE(held->all_in.wait());
  task.abort();
  const auto ended = runtime::testing::run_bounded(*runtime_, task.join(), std::chrono::seconds(5));
  held->release.set();
  EXPECT_TRUE(held->all_answered.wait());
  ASSERT_TRUE(ended) << ended.error();
  if (*ended) EXPECT_EQ(**ended, Json({{"error", "GitHub: the request was cancelled"}}));
  EXPECT_EQ(held->arrived, 3);
}

// The author search fails once the other two are in; those two are held until released.
boost::asio::awaitable<void> fail_mine_hold_others(std::shared_ptr<HeldReplies> held, const net::Request& request,
                                                   net::ResponseWriter& writer) {
  if (request.target.find("author%3A%40me") == std::string::npos) co_return co_await answer_when_released(held, writer);
  (void)co_await held->all_in.wait_async();
  net::Response boom{500, {{"Content-Type", "application/json"}}, R"({"message":"boom"})"};
  (void)co_await writer.send(std::move(boom));
}

// One search failing ends the call with its failure while the other two are still held:
// they are abandoned, not waited for.
TEST_F(GitHubReadTools, MyWorkEndsAtTheFirstFailureWithoutWaitingForTheOthers) {
  auto held = std::make_shared<HeldReplies>();
  // Only two replies are held, so both counts start at one.
  held->arrived = 1;
  held->answered = 1;
  auto handler = [held](const net::Request& request, net::ResponseWriter& writer) {
    return fail_mine_hold_others(held, request, writer);
  };
  auto server = net::HttpServer::start(runtime_->executor(), std::move(handler));
  ASSERT_TRUE(server);
  context_->api_base = (*server)->base_url();

  const auto ended = runtime::testing::run_bounded(*runtime_, call(*context_, "github_my_work", Json::object()),
                                                   std::chrono::seconds(5));
  held->release.set();
  EXPECT_TRUE(held->all_answered.wait());
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, Json({{"error", "GitHub: boom"}}));
}

// Each entry reads only what is there with the type it needs: absent or odd fields give the
// defaults, null stays null, and nothing else of the item leaks into the entry.
TEST(GitHubEntries, ListingEntriesFromWholeOddAndPartialItems) {
  struct Case {
    const char* item;
    const char* entry;
  };
  const Case issues[] = {
      {R"({"repository_url":"https://api.github.com/repos/acme/app","number":42,"title":"Fix","state":"open",
           "user":{"login":"tev"},"updated_at":"t","comments":3,"labels":[{"name":"bug"},"x",{"name":7}],
           "pull_request":{"url":"u"},"draft":true,"body":"not listed"})",
       R"({"author":"tev","comments":3,"draft":true,"kind":"pull request","labels":["bug"],"ref":"acme/app#42",
           "state":"open","title":"Fix","updated":"t"})"},
      {R"({"pull_request":null,"number":-1,"user":"tev","title":null,"repository_url":7})",
       R"({"author":"","comments":0,"draft":false,"kind":"pull request","labels":[],"ref":"#","state":"",
           "title":null,"updated":""})"},
      {R"({"repository_url":"https://x/y","number":18446744073709551615,"user":{"login":null},"labels":{}})",
       R"({"author":null,"comments":0,"kind":"issue","labels":[],"ref":"#18446744073709551615","state":"",
           "title":"","updated":""})"},
      {R"([1,2])",
       R"({"author":"","comments":0,"kind":"issue","labels":[],"ref":"#","state":"","title":"","updated":""})"},
  };
  for (const Case& c : issues) EXPECT_EQ(issue_entry(Json::parse(c.item)), Json::parse(c.entry)) << c.item;
  const Case notifications[] = {
      {R"({"subject":{"title":"T","type":"Issue","url":"https://api.github.com/repos/a/b/issues/9"},
           "repository":{"full_name":"a/b","private":true},"reason":"mention","updated_at":"t","unread":true,"id":"1"})",
       R"({"kind":"Issue","reason":"mention","ref":"a/b#9","repo":"a/b","title":"T","unread":true,"when":"t"})"},
      {R"({"subject":"odd","repository":{"full_name":5},"unread":null})",
       R"({"kind":"","reason":"","repo":"","title":"","unread":null,"when":""})"},
      {R"({"subject":{"url":"9"},"repository":"a/b"})",
       R"({"kind":"","reason":"","ref":"#9","repo":"","title":"","unread":false,"when":""})"},
      {R"(null)", R"({"kind":"","reason":"","repo":"","title":"","unread":false,"when":""})"},
  };
  for (const Case& c : notifications) EXPECT_EQ(inbox_entry(Json::parse(c.item)), Json::parse(c.entry)) << c.item;
}

}  // namespace
}  // namespace zanvel::github::read
