#include "core/github/item.h"

#include "core/github/github_fixture_for_tests.h"

namespace zanvel::github::issue {
namespace {

using Json = nlohmann::json;

Json comments_from(int first, int last) {
  Json page = Json::array();
  for (int i = first; i <= last; ++i) {
    page.push_back(Json{{"body", "c" + std::to_string(i)}, {"created_at", "t"}, {"user", Json{{"login", "u"}}}});
  }
  return page;
}

std::vector<std::string> texts(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& comment : reply["latest_comments"]) out.push_back(comment["text"]);
  return out;
}

std::vector<std::string> numbered(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back("c" + std::to_string(i));
  return out;
}

class GitHubItem : public testing::GitHubFixture {
 protected:
  void SetUp() override {
    GitHubFixture::SetUp();
    save_token("tok");
  }
  void issue_with(int comments) {
    route("/repos/acme/app/issues/7", 200, Json{{"title", "Crash"}, {"comments", comments}, {"body", nullptr}}.dump());
  }
  Json read(std::string ref) {
    auto got = run(read_item(*context_, std::move(ref)));
    EXPECT_TRUE(got) << got.error().message;
    return got ? *got : Json();
  }
};

TEST_F(GitHubItem, ReadsTheNewestCommentsPastTheFirstPage) {
  issue_with(3);
  route("/repos/acme/app/issues/7/comments?per_page=100", 200, comments_from(1, 3).dump());
  auto reply = read("acme/app#007");
  EXPECT_EQ(reply["ref"], "acme/app#7");
  EXPECT_EQ(reply["body"], "");
  EXPECT_EQ(reply["kind"], "issue");
  EXPECT_EQ(texts(reply), numbered(1, 3));

  issue_with(9);
  route("/repos/acme/app/issues/7/comments?per_page=100", 200, comments_from(1, 9).dump());
  EXPECT_EQ(texts(read("acme/app#7")), numbered(2, 9));

  issue_with(150);
  route("/repos/acme/app/issues/7/comments?per_page=100&page=2", 200, comments_from(101, 150).dump());
  EXPECT_EQ(texts(read("acme/app#7")), numbered(143, 150)) << "the latest, not the oldest";

  issue_with(203);
  route("/repos/acme/app/issues/7/comments?per_page=100&page=2", 200, comments_from(101, 200).dump());
  route("/repos/acme/app/issues/7/comments?per_page=100&page=3", 200, comments_from(201, 203).dump());
  EXPECT_EQ(texts(read("acme/app#7")), numbered(196, 203)) << "a short last page takes the one before";
}

TEST_F(GitHubItem, ReadsAPullRequestWithSizeBranchesAndChecks) {
  route("/repos/acme/app/issues/42", 200,
        R"({"title":"Fix","pull_request":{},"labels":[{"name":"bug"},{"id":1}],"body":")" + std::string(4001, 'b') +
            R"(","comments":0,"user":{"login":"tev"}})");
  route("/repos/acme/app/issues/42/comments?per_page=100", 200, "[]");
  route("/repos/acme/app/pulls/42", 200,
        R"({"additions":10,"deletions":2,"changed_files":3,"head":{"ref":"fix-login","sha":"abc"},"base":{"ref":"main"},"mergeable_state":null})");
  route("/repos/acme/app/commits/abc/check-runs?per_page=100", 200, R"({"check_runs":[]})");
  route("/repos/acme/app/commits/abc/status", 200, R"({"statuses":[]})");
  auto reply = read("https://github.com/acme/app/pull/42/files");
  EXPECT_EQ(reply["kind"], "pull request");
  EXPECT_EQ(reply["size"], "+10 \u22122 in 3 files");
  EXPECT_EQ(reply["branches"], "fix-login \u2192 main");
  EXPECT_TRUE(reply["mergeable_state"].is_null());
  EXPECT_EQ(reply["draft"], false);
  EXPECT_EQ(reply["merged"], false);
  EXPECT_EQ(reply["labels"], Json::array({"bug"}));
  EXPECT_EQ(reply["body"], std::string(4000, 'b') + "\u2026");
  EXPECT_EQ(reply["author"], "tev");
  EXPECT_EQ(reply["ci"], "none");

  route("/repos/acme/app/commits/abc/check-runs?per_page=100", 404, R"({"message":"Not Found"})");
  EXPECT_EQ(read("acme/app#42")["ci"], "unknown");
  route("/repos/acme/app/pulls/42", 404, R"({"message":"Not Found"})");
  EXPECT_FALSE(run(read_item(*context_, "acme/app#42")));
}

TEST(GitHubChecks, TheVerdictTable) {
  struct Case {
    const char* runs;
    const char* statuses;
    const char* verdict;
  };
  const std::vector<Case> cases{
      {R"({"check_runs":[]})", R"({"statuses":[]})", "none"},
      {R"({})", R"({})", "none"},
      {R"({"check_runs":[{"status":"completed","conclusion":"success"},{"status":"completed","conclusion":"failure"}]})",
       R"({})", "failing"},
      {R"({"check_runs":[{"status":"queued"},{"status":"completed","conclusion":"success"}]})", R"({})", "pending"},
      {R"({"check_runs":[{"status":"completed","conclusion":"success"}]})",
       R"({"statuses":[{"state":"failure"}]})", "failing"},
      {R"({"check_runs":[{"status":"completed","conclusion":null},{"status":"completed","conclusion":"skipped"}]})",
       R"({"statuses":[{"state":5},{"state":"success"}]})", "passing"},
      {R"({"check_runs":["odd"]})", R"({})", "pending"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checks_verdict(Json::parse(c.runs), Json::parse(c.statuses)), c.verdict) << c.runs << c.statuses;
  }
}

TEST_F(GitHubItem, ARefusedReferenceSendsNothingAndAMissingItemFails) {
  EXPECT_EQ(read("acme#4"), Json({{"error", "Use owner/repo#number or a github.com issue or pull request URL."}}));
  EXPECT_TRUE(requests().empty());
  auto missing = run(read_item(*context_, "acme/app#999"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Not Found: it doesn't exist or the token can't see it");
}

}  // namespace
}  // namespace zanvel::github::issue
