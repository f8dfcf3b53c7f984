#include "core/github/item.h"

#include <algorithm>
#include <array>
#include <optional>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/github/http.h"
#include "core/github/reference.h"
#include "core/github/text.h"

namespace zanvel::github::issue {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;
constexpr std::uint64_t kPageSize = 100;
constexpr std::string_view kUnknown = "unknown";

http::QueryPairs page_query(std::uint64_t page) {
  http::QueryPairs query{{"per_page", std::to_string(kPageSize)}};
  if (page > 1) query.emplace_back("page", std::to_string(page));
  return query;
}

http::QueryPairs hundred_per_page() { return {{"per_page", "100"}}; }

Json ref_refused(std::string_view web_host) { return Json{{"error", read::ref_error(web_host)}}; }

std::string clipped_text(const Json& item, std::string_view key, std::size_t limit) {
  const auto value = copied(item, key, nullptr);
  return value.is_string() ? clip(value.get<std::string>(), limit) : std::string();
}

Json comment_entry(const Json& comment) {
  return Json{{"author", copied_at(comment, "/user/login", "")},
              {"when", copied(comment, "created_at", "")},
              {"text", clipped_text(comment, "body", kCommentChars)}};
}

std::uint64_t count_of(const Json& item, std::string_view key) {
  const auto value = copied(item, key, nullptr);
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return 0;
}

// The newest comments: the last page by the issue's count, and the page before it when the last
// holds too few.
asio::awaitable<std::expected<Json, GitHubError>> latest_comments(GitHubContext& context, const std::string& path,
                                                                 std::uint64_t total) {
  const std::uint64_t last_page = std::max<std::uint64_t>(1, (total + kPageSize - 1) / kPageSize);
  auto last = co_await http::get_array(context, path, page_query(last_page));
  if (!last) co_return last;
  if (last_page == 1 || last->size() >= kLatestComments) co_return last;
  auto before = co_await http::get_array(context, path, page_query(last_page - 1));
  if (!before) co_return before;
  before->insert(before->end(), last->begin(), last->end());
  co_return before;
}

Json item_fields(const Json& issue, const std::string& ref, const Json& comments) {
  Json latest = Json::array();
  const std::size_t skip = comments.size() > kLatestComments ? comments.size() - kLatestComments : 0;
  for (std::size_t i = skip; i < comments.size(); ++i) latest.push_back(comment_entry(comments[i]));
  return Json{{"ref", ref},
              {"title", copied(issue, "title", "")},
              {"state", copied(issue, "state", "")},
              {"author", copied_at(issue, "/user/login", "")},
              {"labels", label_names(issue)},
              {"created", copied(issue, "created_at", "")},
              {"updated", copied(issue, "updated_at", "")},
              {"body", clipped_text(issue, "body", kBodyChars)},
              {"comment_count", copied(issue, "comments", 0)},
              {"url", copied(issue, "html_url", "")},
              {"latest_comments", std::move(latest)},
              {"kind", "issue"}};
}

void add_pull_fields(Json& reply, const Json& pull) {
  reply["kind"] = "pull request";
  reply["draft"] = copied(pull, "draft", false);
  reply["merged"] = copied(pull, "merged", false);
  reply["mergeable_state"] = copied(pull, "mergeable_state", "unknown");
  reply["size"] = "+" + std::to_string(count_of(pull, "additions")) + " \u2212" +
                  std::to_string(count_of(pull, "deletions")) + " in " +
                  std::to_string(count_of(pull, "changed_files")) + " files";
  const auto head = copied_at(pull, "/head/ref", "");
  const auto base = copied_at(pull, "/base/ref", "");
  reply["branches"] = (head.is_string() ? head.get<std::string>() : std::string()) + " \u2192 " +
                      (base.is_string() ? base.get<std::string>() : std::string());
}

std::uint64_t comment_total(const Json& issue) { return count_of(issue, "comments"); }

void set_ci(Json& reply, std::string verdict) { reply["ci"] = std::move(verdict); }

bool is_pull_request(const Json& issue) { return issue.contains("pull_request"); }

Json head_sha(const Json& pull) { return copied_at(pull, "/head/sha", nullptr); }

// The check runs and the combined status, asked for at once.
asio::awaitable<std::string> ci_verdict(GitHubContext& context, const std::string& repo, const std::string& sha) {
  using namespace asio::experimental::awaitable_operators;
  const std::string commit = "repos/" + repo + "/commits/" + sha;
  auto [runs, status] = co_await (http::get_object(context, commit + "/check-runs", hundred_per_page()) &&
                                  http::get_object(context, commit + "/status", {}));
  if (!runs || !status) co_return std::string(kUnknown);
  co_return checks_verdict(*runs, *status);
}

// The pull request's own fields, or none for an issue.
asio::awaitable<std::optional<std::expected<Json, GitHubError>>> pull_of(GitHubContext& context, std::string path,
                                                                       bool pull_request) {
  if (!pull_request) co_return std::nullopt;
  co_return co_await http::get_object(context, std::move(path), {});
}

}  // namespace

std::string checks_verdict(const Json& check_runs, const Json& status) {
  std::vector<std::string> outcomes;
  const auto runs = copied(check_runs, "check_runs", Json::array());
  if (runs.is_array()) {
    for (const auto& run : runs) {
      const bool completed = run.is_object() && copied(run, "status", nullptr) == "completed";
      if (!completed) {
        outcomes.emplace_back("pending");
        continue;
      }
      const auto conclusion = copied(run, "conclusion", nullptr);
      outcomes.push_back(conclusion.is_string() ? conclusion.get<std::string>() : std::string());
    }
  }
  const auto statuses = copied(status, "statuses", Json::array());
  if (statuses.is_array()) {
    for (const auto& entry : statuses) {
      const auto state = copied(entry, "state", nullptr);
      if (state.is_string()) outcomes.push_back(state.get<std::string>());
    }
  }
  if (outcomes.empty()) return "none";
  const auto any_of = [&](std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(outcomes, [&](const std::string& outcome) {
      return std::ranges::find(names, std::string_view(outcome)) != names.end();
    });
  };
  if (any_of({"error", "failure", "timed_out", "cancelled", "action_required", "startup_failure"})) return "failing";
  if (any_of({"queued", "in_progress", "pending"})) return "pending";
  return "passing";
}

asio::awaitable<std::expected<Json, GitHubError>> read_item(GitHubContext& context, std::string ref) {
  const auto item = read::parse_ref(ref, context.web_host);
  if (!item) co_return ref_refused(context.web_host);
  const std::string base = "repos/" + item->repo;
  const std::string number = std::to_string(item->number);
  auto issue = co_await http::get_object(context, base + "/issues/" + number, {});
  if (!issue) co_return std::unexpected(issue.error());
  // The comments and the pull request depend on the issue only: both are asked for at once.
  using namespace asio::experimental::awaitable_operators;
  const std::string comments_path = base + "/issues/" + number + "/comments";
  auto [comments, pull] = co_await (latest_comments(context, comments_path, comment_total(*issue)) &&
                                    pull_of(context, base + "/pulls/" + number, is_pull_request(*issue)));
  if (!comments) co_return std::unexpected(comments.error());
  Json reply = item_fields(*issue, item->text(), *comments);
  if (!pull) co_return reply;
  if (!*pull) co_return std::unexpected(pull->error());
  add_pull_fields(reply, **pull);
  const auto sha = head_sha(**pull);
  if (!sha.is_string()) co_return reply;
  auto verdict = co_await ci_verdict(context, item->repo, sha.get<std::string>());
  set_ci(reply, std::move(verdict));
  co_return reply;
}

}  // namespace zanvel::github::issue
