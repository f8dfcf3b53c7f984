#include "core/issue/report.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "core/files/unicode_text.h"
#include "core/issue/log_tail.h"
#include "core/runtime/testing.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::issue {
namespace {

using Json = nlohmann::json;

class IssueReport : public runtime::testing::RuntimeFixture {
 protected:
  struct Gh {
    std::mutex mutex;
    std::vector<std::vector<std::string>> calls;
    std::vector<GhOutput> script;
  };

  void SetUp() override {
    RuntimeFixture::SetUp();
    reporter_.log_path = scratch_.path() / "zanvel.log";
    reporter_.version = "0.1.7";
    reporter_.os = "linux (x86_64)";
    reporter_.confirmer = [this](IssueDraft draft) -> boost::asio::awaitable<bool> {
      drafts_.push_back(std::move(draft));
      co_return approve_;
    };
    reporter_.gh = [gh = gh_](std::vector<std::string> arguments) -> boost::asio::awaitable<GhOutput> {
      const std::lock_guard lock(gh->mutex);
      gh->calls.push_back(std::move(arguments));
      GhOutput output{"https://github.com/zanvel/zanvel/issues/99\n", "", 0};
      if (!gh->script.empty()) {
        output = gh->script.front();
        gh->script.erase(gh->script.begin());
      }
      co_return output;
    };
  }

  void write_log(const std::string& text) { std::ofstream(reporter_.log_path, std::ios::binary) << text; }
  Json file(std::string title, std::string description, std::string labels = "") {
    auto got = runtime::testing::run_bounded(*runtime_, report(reporter_, std::move(title), std::move(description), std::move(labels)));
    EXPECT_TRUE(got) << got.error();
    return got ? *got : Json();
  }
  std::string body_of(std::size_t call) {
    const auto& arguments = gh_->calls.at(call);
    const auto at = std::ranges::find(arguments, "--body");
    return at + 1 < arguments.end() ? *(at + 1) : std::string();
  }

  util::testing::ScratchDir scratch_;
  IssueReporter reporter_;
  std::vector<IssueDraft> drafts_;
  bool approve_ = true;
  std::shared_ptr<Gh> gh_ = std::make_shared<Gh>();
};

TEST_F(IssueReport, RefusesBlankTextAndRunsNothingWhenDeclined) {
  EXPECT_EQ(file(" ", ""), Json({{"error", "Provide a short title for the issue."}}));
  EXPECT_EQ(file("T", " \n"), Json({{"error", "Describe what went wrong before opening an issue."}}));
  approve_ = false;
  EXPECT_EQ(file("T", "D"), Json({{"created", false}, {"message", "Cancelled: did not open a GitHub issue."}}));
  reporter_.confirmer = nullptr;
  EXPECT_EQ(file("T", "D")["created"], false) << "no confirmer declines";
  EXPECT_TRUE(gh_->calls.empty());
}

TEST_F(IssueReport, TheConfirmerSeesTheExactBodyGhGets) {
  write_log("12:00:00.000 startup ok\n12:00:01.000 Authorization: Bearer opaque.sig.value\n12:00:02.000 crash\n");
  const auto filed = file(" Mic glitch ", " Audio cut out ", " bug, ,enhancement ,");
  EXPECT_EQ(filed, Json({{"created", true}, {"message", "Opened GitHub issue: https://github.com/zanvel/zanvel/issues/99"},
                         {"repo", "zanvel/zanvel"}, {"title", "Mic glitch"},
                         {"url", "https://github.com/zanvel/zanvel/issues/99"}}));
  ASSERT_EQ(drafts_.size(), 1U);
  EXPECT_EQ(drafts_[0].repository, "zanvel/zanvel");
  EXPECT_EQ(drafts_[0].title, "Mic glitch");
  EXPECT_EQ(drafts_[0].body, body_of(0));
  EXPECT_EQ(body_of(0),
            "Audio cut out\n\n### Environment\n- **Zanvel:** 0.1.7\n- **OS:** linux (x86_64)\n\n<details>\n"
            "<summary>Recent zanvel.log</summary>\n\n```\n12:00:00.000 startup ok\n12:00:01.000 Authorization: Bearer "
            "[REDACTED]\n12:00:02.000 crash\n```\n</details>");
  EXPECT_EQ(gh_->calls[0], (std::vector<std::string>{"issue", "create", "--repo", "zanvel/zanvel", "--title",
                                                     "Mic glitch", "--body", body_of(0), "--label", "bug", "--label",
                                                     "enhancement"}));
  std::filesystem::remove(reporter_.log_path);
  (void)file("T", "D");
  EXPECT_EQ(body_of(1), "D\n\n### Environment\n- **Zanvel:** 0.1.7\n- **OS:** linux (x86_64)");
}

TEST_F(IssueReport, RetriesOnceWithoutLabelsAndExplainsGhFailures) {
  gh_->script = {{"", "could not add label: 'nonexistent' not found", 1},
                 {"https://github.com/zanvel/zanvel/issues/100\n\n", "", 0}};
  EXPECT_EQ(file("T", "D", "nonexistent")["url"], "https://github.com/zanvel/zanvel/issues/100");
  ASSERT_EQ(gh_->calls.size(), 2U);
  EXPECT_EQ(std::ranges::count(gh_->calls[1], "--label"), 0);

  struct Case {
    GhOutput output;
    std::string labels;
    Json reply;
  };
  const std::string long_detail(1000, 'x');
  const std::vector<Case> cases{
      {{"", "not found", 1}, "", Json({{"error", "not found"}})},
      {{"", "exec: no such file", 1}, "", Json({{"error", "GitHub CLI (gh) is not installed. Install gh and run gh auth login."}})},
      {{"", "", 127}, "", Json({{"error", "GitHub CLI (gh) is not installed. Install gh and run gh auth login."}})},
      {{"HTTP 401: Bad credentials", "", 1}, "", Json({{"error", "GitHub CLI is not signed in. Run gh auth login in Terminal, then try again."}})},
      {{"", "To get started with GitHub CLI, please run: gh auth login", 4}, "",
       Json({{"error", "GitHub CLI is not signed in. Run gh auth login in Terminal, then try again."}})},
      {{"", "gh command timed out", 124}, "", Json({{"error", "gh command timed out"}})},
      {{"", "", 1}, "", Json({{"error", "Could not create the GitHub issue."}})},
      {{"", long_detail, 1}, "", Json({{"error", std::string(400, 'x')}})},
      {{"", "", 0}, "", Json({{"created", true}, {"message", "Opened the GitHub issue on zanvel/zanvel."},
                              {"repo", "zanvel/zanvel"}, {"title", "T"}, {"url", ""}})},
  };
  for (const auto& c : cases) {
    gh_->calls.clear();
    gh_->script = {c.output};
    EXPECT_EQ(file("T", "D", c.labels), c.reply) << c.output.standard_error << c.output.standard_output;
    EXPECT_EQ(gh_->calls.size(), 1U) << "no retry without labels";
  }
}

TEST(IssueRepository, ReducesTheAddressToOwnerAndName) {
  EXPECT_EQ(repo_from_url("https://github.com/acme/app.git"), "acme/app");
  EXPECT_EQ(repo_from_url("https://github.com/acme/app/issues"), "acme/app");
  EXPECT_EQ(repo_from_url("https://github.com"), release::kDefaultIssueRepository);
  EXPECT_EQ(repo_from_url("https://github.com/acme"), release::kDefaultIssueRepository);
  EXPECT_EQ(repo_from_url("not a url"), release::kDefaultIssueRepository);
  EXPECT_EQ(repo_from_url("https://github.com/--upload-pack=x/app"), release::kDefaultIssueRepository);
  EXPECT_EQ(repo_from_url(release::kDefaultIssueRepositoryUrl), release::kDefaultIssueRepository);
}

TEST(IssueRepository, TheHomeReporterFilesToTheRepositoryOfTheSetting) {
  struct Case {
    std::optional<std::string> setting;
    std::string repository;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::string(release::kDefaultIssueRepository)},
      {"https://github.com/acme/tool.git", "acme/tool"},
      {"https://github.com/acme", std::string(release::kDefaultIssueRepository)},
      {"not a url", std::string(release::kDefaultIssueRepository)},
      {"", std::string(release::kDefaultIssueRepository)},
  };
  for (const auto& c : cases) {
    util::testing::ScratchDir home;
    settings::OverrideMap overrides;
    if (c.setting) overrides.emplace(std::string(kRepositorySetting), *c.setting);
    auto store = settings::SettingsStore::open(home.path(), std::move(overrides));
    ASSERT_TRUE(store);
    const IssueReporter reporter = home_reporter(home.path(), store->get(), nullptr);
    EXPECT_EQ(reporter.repository, c.repository) << c.setting.value_or("<none>");
    EXPECT_EQ(reporter.log_path, home.path() / "zanvel.log");
    EXPECT_EQ(reporter.version, release::kVersionText);
    EXPECT_TRUE(reporter.gh);
  }
  EXPECT_EQ(home_reporter("/nowhere", nullptr, nullptr).repository, release::kDefaultIssueRepository);
}

TEST(IssueBody, TheLogFenceOutrunsEveryBacktickRun) {
  EXPECT_EQ(code_fence("plain"), "```");
  EXPECT_EQ(code_fence("a ``` b"), "````");
  EXPECT_EQ(code_fence("`````"), "``````");
  const std::string body = issue_body("D", "0.1.7", "linux (x86_64)", "before\n```\nafter");
  EXPECT_NE(body.find("\n````\nbefore\n```\nafter\n````\n</details>"), std::string::npos) << body;
}

TEST(IssueLogTail, RedactsTheWholeWindowBeforeCutting) {
  util::testing::ScratchDir scratch;
  const auto log = scratch.path() / "zanvel.log";
  const auto tail_of = [&](const std::string& text) {
    std::ofstream(log, std::ios::binary | std::ios::trunc) << text;
    return log_tail(log);
  };
  std::string hundred;
  for (int i = 1; i <= 100; ++i) hundred += "line " + std::to_string(i) + "\r\n";
  const auto forty = tail_of(hundred);
  EXPECT_TRUE(forty.starts_with("line 61\nline 62")) << forty.substr(0, 40);
  EXPECT_TRUE(forty.ends_with("line 100"));

  std::string wide;
  for (int i = 0; i < 40; ++i) wide += std::string(124, 'a') + "\n";
  EXPECT_EQ(files::count_chars(tail_of(wide)), 4000U);

  // A token that straddled the old cut at 4000 characters: its head used to survive unredacted.
  const std::string token = "ghp_" + std::string(36, 'Z');
  const std::string straddling = "token=" + token + std::string(3990, 'b');
  const auto cut = tail_of(straddling + "\n");
  EXPECT_EQ(cut.find("ZZZZ"), std::string::npos) << cut.substr(0, 60);

  struct Case {
    std::string line;
    std::string secret;
  };
  const std::vector<Case> cases{
      {"Authorization: Bearer opaque.sig.value", "opaque.sig.value"},
      {"GET https://x.example/v1?key=AIzaSyDUMMYDUMMYDUMMY&alt=sse", "AIzaSyDUMMYDUMMYDUMMY"},
      {"GET /cb?code=4/0AbCdEf&state=s", "4/0AbCdEf"},
      {"client_secret=GOCSPX-abcdef", "GOCSPX-abcdef"},
      {"x-goog-api-key: AIzaOtherDummyValue", "AIzaOtherDummyValue"},
      {R"(body {"refresh_token":"1//0gRefreshValue","access_token":"ya29.Access"})", "1//0gRefreshValue"},
      {"refresh_token=1//0gOtherRefresh", "1//0gOtherRefresh"},
      {"saved ghp_" + std::string(36, 'Q'), std::string(36, 'Q')},
      {"mail from uma.tev@example.org failed", "uma.tev@example.org"},
  };
  for (const auto& c : cases) {
    const auto redacted = tail_of("12:00 " + c.line + "\n");
    EXPECT_EQ(redacted.find(c.secret), std::string::npos) << redacted;
  }
  EXPECT_EQ(tail_of("Authorization: Bearer abc.def\n"), "Authorization: Bearer [REDACTED]");
  EXPECT_EQ(tail_of("a bearer word\n"), "a bearer word");
  EXPECT_EQ(tail_of("exit code: 3\n"), "exit code: 3");
  EXPECT_EQ(tail_of(""), "");
}

}  // namespace
}  // namespace zanvel::issue

namespace zanvel::issue {
namespace {

// Debian's gh, signed out in a scratch configuration folder.
class IssueReportWithGh : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    ::setenv("GH_CONFIG_DIR", scratch_.path().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("GH_CONFIG_DIR"); }
  util::testing::ScratchDir scratch_;
};

TEST_F(IssueReportWithGh, SignedOutGhGivesTheSignInReply) {
  IssueReporter reporter;
  reporter.log_path = scratch_.path() / "zanvel.log";
  reporter.version = "0.1.7";
  reporter.confirmer = [](IssueDraft) -> boost::asio::awaitable<bool> { co_return true; };
  reporter.gh = run_gh;
  auto got = runtime::testing::run_bounded(*runtime_, report(reporter, "T", "D", ""));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, Json({{"error", "GitHub CLI is not signed in. Run gh auth login in Terminal, then try again."}}));
}

}  // namespace
}  // namespace zanvel::issue
