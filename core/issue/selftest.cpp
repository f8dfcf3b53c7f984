#include "core/issue/selftest.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>

#include "core/issue/report.h"
#include "core/release/version.h"

namespace zanvel::issue::selftest {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;

constexpr std::string_view kFixtureLog =
    "12:00:00.000 startup ok\n"
    "12:00:01.000 Authorization: Bearer opaque.sig.value\n"
    "12:00:02.000 crash: sample error\n";

struct FakeGh {
  std::mutex calls_mutex;
  std::vector<std::vector<std::string>> calls;
  std::mutex script_mutex;
  std::vector<GhOutput> script;

  std::size_t call_count() {
    const std::lock_guard lock(calls_mutex);
    return calls.size();
  }
  std::vector<std::string> call(std::size_t index) {
    const std::lock_guard lock(calls_mutex);
    return index < calls.size() ? calls[index] : std::vector<std::string>{};
  }
  void reset(std::vector<GhOutput> replies) {
    {
      const std::lock_guard lock(calls_mutex);
      calls.clear();
    }
    const std::lock_guard lock(script_mutex);
    script = std::move(replies);
  }
};

GhRunner fake_gh(std::shared_ptr<FakeGh> gh) {
  return [gh](std::vector<std::string> arguments) -> asio::awaitable<GhOutput> {
    {
      const std::lock_guard lock(gh->calls_mutex);
      gh->calls.push_back(std::move(arguments));
    }
    const std::lock_guard lock(gh->script_mutex);
    if (gh->script.empty()) co_return GhOutput{std::string(release::kDefaultIssueRepositoryUrl) + "/issues/99\n", "", 0};
    GhOutput reply = gh->script.front();
    gh->script.erase(gh->script.begin());
    co_return reply;
  };
}

Confirmer answering(bool yes) {
  return [yes](IssueDraft) -> asio::awaitable<bool> { co_return yes; };
}

// `passed`, after a line naming the check on standard error when it did not pass.
bool check(bool passed, std::string_view name) {
  if (!passed) std::cerr << "issue: check failed: " << name << "\n";
  return passed;
}

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string body_argument(const std::vector<std::string>& arguments) {
  const auto at = std::ranges::find(arguments, "--body");
  if (at == arguments.end() || at + 1 == arguments.end()) return {};
  return *(at + 1);
}

bool is_false(const Json& reply, const char* key) {
  return reply.contains(key) && reply[key].is_boolean() && !reply[key].get<bool>();
}
bool is_true(const Json& reply, const char* key) {
  return reply.contains(key) && reply[key].is_boolean() && reply[key].get<bool>();
}

asio::awaitable<bool> filed_cases(IssueReporter& reporter, FakeGh& gh) {
  const auto filed = co_await report(reporter, "Mic glitch", "Audio cut out on wake", "bug");
  const std::string body = body_argument(gh.call(0));
  if (!check(!body.empty(), "filed report passes its body after --body") ||
      !check(is_true(filed, "created"), "filed report is created") ||
      !check(filed.value("url", Json()) == std::string(release::kDefaultIssueRepositoryUrl) + "/issues/99",
             "filed report gives the issue address without its line feed") ||
      !check(holds(body, "Audio cut out on wake") && holds(body, "OS:") && holds(body, "crash: sample error"),
             "filed body holds the description, the environment and the log tail") ||
      !check(!holds(body, "opaque.sig.value") && holds(body, "Bearer [REDACTED]"), "filed body redacts the token")) {
    co_return false;
  }
  gh.reset({{"", "could not add label: 'nonexistent' not found", 1},
            {std::string(release::kDefaultIssueRepositoryUrl) + "/issues/100\n", "", 0}});
  const auto retried = co_await report(reporter, "Retry test", "Bad label", "nonexistent");
  if (!check(gh.call_count() == 2 && std::ranges::count(gh.call(1), "--label") == 0,
             "rejected label is retried once without labels") ||
      !check(is_true(retried, "created"), "retried report is created")) {
    co_return false;
  }
  gh.reset({{"", "To get started with GitHub CLI, please run: gh auth login", 1}});
  const auto signed_out = co_await report(reporter, "Auth test", "Not logged in", "");
  co_return check(signed_out.contains("error") && signed_out["error"].is_string() &&
                      holds(signed_out["error"].get<std::string>(), "gh auth login"),
                  "signed-out report tells to run gh auth login");
}

}  // namespace

asio::awaitable<bool> issue_selftest_entry(zanvel::selftest::SelftestContext context) {
  const auto log = context.home / "issue-selftest.log";
  {
    std::ofstream out(log, std::ios::binary | std::ios::trunc);
    out << kFixtureLog;
    if (!check(static_cast<bool>(out.flush()), "fixture log is written")) co_return false;
  }
  auto gh = std::make_shared<FakeGh>();
  IssueReporter reporter;
  reporter.repository = repo_from_url(std::string(release::kDefaultIssueRepositoryUrl) + ".git");
  reporter.log_path = log;
  reporter.confirmer = answering(false);
  reporter.gh = fake_gh(gh);
  reporter.version = std::string(release::kVersionText);
  if (!check(reporter.repository == release::kDefaultIssueRepository, "repository slug of the default address")) {
    co_return false;
  }

  const auto blank = co_await report(reporter, " ", "desc", "");
  if (!check(blank.contains("error"), "blank title is refused")) co_return false;
  const auto declined = co_await report(reporter, "Mic glitch", "Audio cut out", "");
  if (!check(is_false(declined, "created"), "declined report is not created") ||
      !check(gh->call_count() == 0, "blank and declined reports do not run gh")) {
    co_return false;
  }
  reporter.confirmer = answering(true);
  co_return co_await filed_cases(reporter, *gh);
}

}  // namespace zanvel::issue::selftest
