#include "core/github/selftest_mock.h"

#include "core/files/unicode_text.h"
#include "core/json/reader.h"
#include "core/net/replies.h"

namespace zanvel::github::selftest_mock {
namespace {

namespace asio = boost::asio;
using Ordered = nlohmann::ordered_json;

constexpr std::string_view kApiUrl = "https://api.github.com";
constexpr std::string_view kWebUrl = "https://github.com";
constexpr const char* kEarlier = "2026-12-04T09:00:00Z";
constexpr const char* kLater = "2026-12-04T10:00:00Z";

std::string api(std::string_view path) { return std::string(kApiUrl) + std::string(path); }
std::string web(std::string_view path) { return std::string(kWebUrl) + std::string(path); }

Ordered message(const char* text) { return Ordered{{"message", text}}; }
Ordered bug_labels() { return Ordered::array({Ordered{{"name", "bug"}}}); }

Ordered notifications() {
  return Ordered::array({Ordered{
      {"reason", "review_requested"},
      {"repository", Ordered{{"full_name", "acme/app"}}},
      {"subject", Ordered{{"title", "Fix login"}, {"type", "PullRequest"}, {"url", api("/repos/acme/app/pulls/42")}}},
      {"unread", true},
      {"updated_at", kEarlier}}});
}

Ordered issue_search(std::string_view query) {
  const bool pulls = query.find("is%3Apr") != std::string_view::npos || query.find("is:pr") != std::string_view::npos;
  Ordered item{{"comments", 2}};
  if (pulls) item["draft"] = false;
  item["labels"] = bug_labels();
  item["number"] = pulls ? 42 : 7;
  if (pulls) item["pull_request"] = Ordered{{"url", "x"}};
  item["repository_url"] = api("/repos/acme/app");
  item["state"] = "open";
  item["title"] = pulls ? "Fix login" : "Crash on start";
  item["updated_at"] = kEarlier;
  item["user"] = Ordered{{"login", "tev"}};
  return Ordered{{"items", Ordered::array({item})}, {"total_count", 1}};
}

Ordered repo_search() {
  return Ordered{{"items", Ordered::array({Ordered{{"description", "Demo app"},
                                                   {"full_name", "acme/app"},
                                                   {"html_url", web("/acme/app")},
                                                   {"language", "Rust"},
                                                   {"pushed_at", kEarlier},
                                                   {"stargazers_count", 12}}})},
                 {"total_count", 1}};
}

Ordered pull_request() {
  return Ordered{{"additions", 10},
                 {"base", Ordered{{"ref", "main"}}},
                 {"changed_files", 3},
                 {"deletions", 2},
                 {"draft", false},
                 {"head", Ordered{{"ref", "fix-login"}, {"sha", "abc"}}},
                 {"mergeable_state", "clean"},
                 {"merged", false}};
}

Ordered issue_record() {
  return Ordered{{"body", "Login loops."},
                 {"comments", 1},
                 {"html_url", web("/acme/app/pull/42")},
                 {"labels", bug_labels()},
                 {"pull_request", Ordered{{"url", "x"}}},
                 {"state", "open"},
                 {"title", "Fix login"},
                 {"user", Ordered{{"login", "tev"}}}};
}

Ordered comments() {
  return Ordered::array({Ordered{{"body", "Looks good"}, {"created_at", kLater}, {"user", Ordered{{"login", "uma"}}}}});
}

Ordered check_runs() {
  return Ordered{{"check_runs", Ordered::array({Ordered{{"conclusion", "success"}, {"status", "completed"}},
                                                Ordered{{"conclusion", "failure"}, {"status", "completed"}}})}};
}

bool accepted(std::string_view authorization) {
  return authorization == "Bearer " + std::string(kSavedToken) || authorization == "Bearer " + std::string(kCliToken);
}

std::optional<nlohmann::json> body_of(std::string_view body) {
  if (body.empty()) return std::nullopt;
  auto parsed = json::parse_sorted(body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

MockReply reply_for(std::string_view method, std::string_view path, std::string_view query,
                    std::string_view authorization) {
  if (!accepted(authorization)) return {401, message("Bad credentials")};
  if (path == "/user") return {200, Ordered{{"login", "uma"}}};
  if (path == "/notifications") return {200, notifications()};
  if (path == "/search/issues") return {200, issue_search(query)};
  if (path == "/search/repositories") return {200, repo_search()};
  if (path == "/repos/acme/app/pulls/42") return {200, pull_request()};
  if (path == "/repos/acme/app/issues/42") return {200, issue_record()};
  if (path == "/repos/acme/app/issues/42/comments") {
    if (method == "POST") return {201, Ordered{{"html_url", web("/acme/app/pull/42#c1")}}};
    return {200, comments()};
  }
  if (path == "/repos/acme/app/commits/abc/status") {
    return {200, Ordered{{"statuses", Ordered::array({Ordered{{"state", "success"}}})}}};
  }
  if (path == "/repos/acme/app/commits/abc/check-runs") return {200, check_runs()};
  return {404, message("Not Found")};
}

std::expected<MockGithubServer, std::string> start(asio::any_io_executor executor) {
  auto recorded = std::make_shared<RecordedList>();
  auto handler = [recorded](const net::Request& request, net::ResponseWriter& writer) -> asio::awaitable<void> {
    const std::string authorization(files::trim_unicode(request.headers.get("authorization").value_or("")));
    {
      const std::lock_guard lock(recorded->mutex);
      recorded->requests.push_back({request.method, authorization, body_of(request.body), request.target});
    }
    const auto reply = reply_for(request.method, request.path, request.query, authorization);
    (void)co_await writer.send(net::json_response(reply.status, reply.body));
  };
  auto server = net::HttpServer::start(std::move(executor), std::move(handler));
  if (!server) return std::unexpected(std::string("the mock could not listen"));
  return MockGithubServer(std::move(*server), std::move(recorded));
}

}  // namespace zanvel::github::selftest_mock
