#include "core/github/selftest.h"

#include <cstdio>

#include <boost/asio/this_coro.hpp>

#include "core/connections/recording_opener.h"
#include "core/connections/services.h"
#include "core/github/read_tools.h"
#include "core/github/reference.h"
#include "core/github/selftest_mock.h"
#include "core/github/sign_in.h"
#include "core/http/client.h"
#include "core/log/log.h"
#include "core/secrets/secret_store.h"

namespace zanvel::github::selftest {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;

constexpr std::string_view kRefusedToken = "bad";

using connections::RecordingOpener;

struct FakeGhSignIn {
  std::mutex mutex;
  std::optional<std::string> token;
};

struct TestClock {
  std::mutex mutex;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + std::chrono::seconds(1'000'000);
};

struct Run {
  bool passed = true;
  void check(bool ok, std::string_view name) {
    if (!ok) passed = false;
    std::printf("github: %s %.*s\n", ok ? "ok" : "FAILED", static_cast<int>(name.size()), name.data());
    std::fflush(stdout);
  }
};

bool text_holds(const Json& reply, const char* key, std::string_view part) {
  return reply.is_object() && reply.contains(key) && reply[key].is_string() &&
         reply[key].get<std::string>().find(part) != std::string::npos;
}

bool text_is(const Json& reply, const char* pointer, std::string_view want) {
  const Json::json_pointer at(pointer);
  return reply.contains(at) && reply.at(at).is_string() && reply.at(at).get<std::string>() == want;
}

bool has(const Json& reply, const char* key) { return reply.is_object() && reply.contains(key); }

void check_ref_parsing(Run& run, std::string_view host) {
  const auto is = [](const std::optional<read::ItemRef>& ref, std::uint64_t number) {
    return ref && ref->repo == "acme/app" && ref->number == number;
  };
  run.check(is(read::parse_ref("acme/app#42", host), 42), "parse short ref");
  run.check(is(read::parse_ref("https://" + std::string(host) + "/acme/app/pull/42/files", host), 42), "parse pull URL");
  run.check(is(read::parse_ref(std::string(host) + "/acme/app/issues/7", host), 7), "parse issue URL");
  run.check(!read::parse_ref("acme#4", host) && !read::parse_ref("nonsense", host), "parse rejects junk");
}

std::vector<selftest_mock::RecordedRequest> recorded(selftest_mock::MockGithubServer& mock) {
  const std::lock_guard lock(mock.recorded().mutex);
  return mock.recorded().requests;
}

void clear(selftest_mock::MockGithubServer& mock) {
  const std::lock_guard lock(mock.recorded().mutex);
  mock.recorded().requests.clear();
}

bool no_post(selftest_mock::MockGithubServer& mock) {
  for (const auto& request : recorded(mock)) {
    if (request.method == "POST") return false;
  }
  return true;
}

Json args(std::string ref, std::optional<std::string> text = std::nullopt) {
  Json out{{"ref", std::move(ref)}};
  if (text) out["text"] = std::move(*text);
  return out;
}

asio::awaitable<void> connection_checks(Run& run, GitHubContext& context, selftest_mock::MockGithubServer& mock,
                                        FakeGhSignIn& gh, RecordingOpener& opener) {
  const auto inbox = co_await read::call(context, "github_inbox", Json::object());
  run.check(recorded(mock).empty() && text_holds(inbox, "error", "isn't connected"), "not connected: no request");
  const auto opened = co_await connect(context);
  run.check(has(opened, "done") && opener.last() == "https://" + context.web_host + "/settings/personal-access-tokens/new",
            "connect opens GitHub token page when no token");
  {
    const std::lock_guard lock(gh.mutex);
    gh.token = std::string(selftest_mock::kCliToken);
  }
  const auto via_cli = co_await connect(context);
  run.check(text_holds(via_cli, "done", "GitHub CLI"), "falls back to the gh sign-in");
  const auto refused = co_await save_token(context, std::string(kRefusedToken));
  run.check(!refused && !context.secrets->get(kTokenSecret), "refused token is not kept");
  const auto saved = co_await save_token(context, std::string(selftest_mock::kSavedToken));
  run.check(saved && context.secrets->get(kTokenSecret) == selftest_mock::kSavedToken, "good token is saved");
  clear(mock);
}

asio::awaitable<void> tool_checks(Run& run, GitHubContext& context, selftest_mock::MockGithubServer& mock) {
  const auto inbox = co_await read::call(context, "github_inbox", Json::object());
  run.check(text_is(inbox, "/notifications/0/ref", "acme/app#42") &&
                text_is(inbox, "/notifications/0/reason", "review_requested"),
            "inbox");
  const auto first = recorded(mock);
  run.check(!first.empty() && first.front().authorization == "Bearer " + std::string(selftest_mock::kSavedToken),
            "saved token wins over the CLI");
  const auto work = co_await read::call(context, "github_my_work", Json::object());
  run.check(text_is(work, "/review_requested/0/kind", "pull request") && text_is(work, "/assigned_issues/0/ref", "acme/app#7"),
            "my work");
  const auto pull = co_await read::call(context, "github_read", args("acme/app#42"));
  run.check(text_is(pull, "/kind", "pull request") && text_is(pull, "/ci", "failing") &&
                pull.contains("latest_comments") && pull["latest_comments"].is_array() &&
                pull["latest_comments"].size() == 1 && text_is(pull, "/branches", "fix-login \u2192 main"),
            "read pull request");
  clear(mock);
}

asio::awaitable<void> comment_checks(Run& run, GitHubContext& context, selftest_mock::MockGithubServer& mock,
                                     TestClock& clock) {
  const auto asked = co_await read::call(context, "github_comment", args("acme/app#42", "Thanks!"));
  run.check(no_post(mock) && has(asked, "ask"), "comment asks first");
  const auto again = co_await read::call(context, "github_comment", args("acme/app#42", "Thanks!"));
  run.check(no_post(mock) && has(again, "ask"), "no post without the user answering");
  std::chrono::system_clock::time_point now;
  {
    const std::lock_guard lock(clock.mutex);
    clock.now += std::chrono::seconds(5);
    now = clock.now;
  }
  const auto asking = context.last_user_turn->latest();
  context.last_user_turn->record({now + std::chrono::seconds(1), "yes", asking.conversation});
  const auto posted = co_await read::call(context, "github_comment", args("acme/app#42", "Thanks!"));
  const auto sent = recorded(mock);
  run.check(has(posted, "done") && !sent.empty() && sent.back().method == "POST" && sent.back().body &&
                text_is(*sent.back().body, "/body", "Thanks!"),
            "comment posts after yes");
  const auto other = co_await read::call(context, "github_comment", args("acme/app#42", "Other"));
  run.check(has(other, "ask"), "different text asks again");
  const auto missing = co_await read::call(context, "github_read", args("acme/app#999"));
  run.check(text_holds(missing, "error", "can't see it"), "404 explained");
}

}  // namespace

asio::awaitable<bool> github_selftest_entry(zanvel::selftest::SelftestContext context) {
  auto store = secrets::SecretStore::open(context.home, secrets::StoreMode::Selftest);
  (void)store->set(kTokenSecret, "");
  auto turns = std::make_shared<agent::CalendarTimeCell>();
  auto clock = std::make_shared<TestClock>();
  auto opener = std::make_shared<RecordingOpener>();
  auto gh = std::make_shared<FakeGhSignIn>();
  const auto executor = co_await asio::this_coro::executor;
  auto mock = selftest_mock::start(executor);
  if (!mock) co_return false;

  GitHubContext service;
  service.api_base = mock->base_url();
  service.secrets = store;
  service.last_user_turn = turns;
  service.clock = [clock] {
    const std::lock_guard lock(clock->mutex);
    return clock->now;
  };
  service.browser = opener;
  service.http = std::make_shared<zanvel::http::Client>(executor);
  service.gh = [gh]() -> asio::awaitable<std::optional<std::string>> {
    std::optional<std::string> token;
    {
      const std::lock_guard lock(gh->mutex);
      token = gh->token;
    }
    co_return token;
  };

  Run run;
  check_ref_parsing(run, service.web_host);
  co_await connection_checks(run, service, *mock, *gh, *opener);
  co_await tool_checks(run, service, *mock);
  co_await comment_checks(run, service, *mock, *clock);

  (void)store->set(kTokenSecret, "");
  forget_login(service);
  log::write_line("github: disconnected");
  run.check(!store->get(kTokenSecret), "disconnect clears the token");
  std::printf("github selftest: %s\n", run.passed ? "passed" : "failed");
  std::fflush(stdout);
  co_return run.passed;
}

}  // namespace zanvel::github::selftest
