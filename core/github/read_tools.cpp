#include "core/github/read_tools.h"

#include <array>
#include <exception>

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/files/unicode_text.h"
#include "core/github/comment.h"
#include "core/github/http.h"
#include "core/github/item.h"
#include "core/github/sign_in.h"
#include "core/github/text.h"
#include "core/runtime/unstranded.h"

namespace zanvel::github::read {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;

constexpr std::string_view kReviewQuery = "is:open is:pr review-requested:@me archived:false";
constexpr std::string_view kMineQuery = "is:open is:pr author:@me archived:false";
constexpr std::string_view kAssignedQuery = "is:open is:issue assignee:@me archived:false";
constexpr int kMyWorkPageSize = 15;

Json github_error(const GitHubError& error) { return Json{{"error", "GitHub: " + error.message}}; }

bool flag(const Json& args, std::string_view key) {
  return args.is_object() && args.contains(key) && args.at(key).is_boolean() && args.at(key).get<bool>();
}

// Carries one search's failure out of the three that run together, which drops the others.
Json error_reply(std::string text) { return Json{{"error", std::move(text)}}; }

http::QueryPairs inbox_query(bool all) { return {{"all", all ? "true" : "false"}, {"per_page", "20"}}; }

Json inbox_reply(Json entries, bool all) {
  if (!entries.empty()) return Json{{"notifications", std::move(entries)}};
  return Json{{"notifications", Json::array()}, {"note", std::string("No ") + (all ? "" : "unread ") + "notifications."}};
}

http::QueryPairs repo_query(const std::string& query) { return {{"q", query}, {"per_page", "10"}}; }

Json repos_reply(const Json& found) {
  Json repos = Json::array();
  const auto items = copied(found, "items", nullptr);
  if (items.is_array()) {
    for (const auto& item : items) repos.push_back(repo_entry(item));
  }
  return Json{{"repos", std::move(repos)}, {"total", copied(found, "total_count", 0)}};
}

Json results_reply(std::vector<Json> found) { return Json{{"results", Json(std::move(found))}}; }

Json my_work_reply(Json review, Json mine, Json assigned) {
  return Json{{"assigned_issues", std::move(assigned)},
              {"my_pull_requests", std::move(mine)},
              {"review_requested", std::move(review)}};
}

http::QueryPairs issue_query(std::string query, int page_size) {
  return {{"q", std::move(query)}, {"per_page", std::to_string(page_size)}, {"sort", "updated"}};
}

std::vector<Json> issue_entries(const Json& found) {
  std::vector<Json> entries;
  const auto items = copied(found, "items", nullptr);
  if (items.is_array()) {
    for (const auto& item : items) entries.push_back(issue_entry(item));
  }
  return entries;
}

asio::awaitable<Json> inbox(GitHubContext& context, const Json& args) {
  const bool all = flag(args, "all");
  auto listed = co_await http::get_array(context, "notifications", inbox_query(all));
  if (!listed) co_return github_error(listed.error());
  Json entries = Json::array();
  for (const auto& notification : *listed) entries.push_back(inbox_entry(notification));
  co_return inbox_reply(std::move(entries), all);
}

asio::awaitable<Json> search(GitHubContext& context, const Json& args) {
  const std::string query = arg_text(args, "query");
  if (query.empty()) co_return error_reply("Pass a search query.");
  const std::string kind = files::ascii_lower(arg_text(args, "kind"));
  if (kind.size() >= 4 && kind.starts_with("repo")) {
    auto found = co_await http::get_object(context, "search/repositories", repo_query(query));
    if (!found) co_return github_error(found.error());
    co_return repos_reply(*found);
  }
  auto found = co_await search_issues(context, query, 10);
  if (!found) co_return github_error(found.error());
  co_return results_reply(std::move(*found));
}

using Found = std::expected<std::vector<Json>, GitHubError>;

// A search that fails or throws ends the group: the others are cancelled.
asio::cancellation_type_t cancel_after_failure(const std::exception_ptr& thrown, const Found& found) {
  return thrown || !found ? asio::cancellation_type::terminal : asio::cancellation_type::none;
}

// A spawned search would run on the spawning thread up to its send, so the next search would
// wait for it; queued instead, each is taken by whichever worker is free.
asio::awaitable<Found> queued_search(GitHubContext& context, std::string query) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  co_await asio::post(executor, asio::use_awaitable);
  co_return co_await search_issues(context, std::move(query), kMyWorkPageSize);
}

// A deferred operation that names the executor it runs on: a parallel group then hands it the
// group's cancellation through that executor, holding the group until it is handed over.
template <class Op, class Executor>
struct RunsOn {
  using executor_type = Executor;
  Op op;
  Executor executor;

  executor_type get_executor() const noexcept { return executor; }
  template <class Handler>
  auto operator()(Handler&& handler) && {
    return std::move(op)(std::forward<Handler>(handler));
  }
};

// The three searches run at once, each on a strand of its own beside the caller's, so that each
// sends its request and reads its reply side by side with the others, and the caller resumes
// once. The first to fail ends the call with its failure, the other two abandoned; cancelling the
// caller cancels the three. The group's cancellation reaches a search on its strand, never while
// the search runs on another worker.
asio::awaitable<Json> my_work(GitHubContext& context) {
  const asio::any_io_executor beside = runtime::unstranded(co_await asio::this_coro::executor);
  const auto search = [&](std::string_view query) {
    const auto own = asio::make_strand(beside);
    return RunsOn{asio::co_spawn(own, queued_search(context, std::string(query)), asio::deferred), own};
  };
  auto searches = asio::experimental::make_parallel_group(search(kReviewQuery), search(kMineQuery), search(kAssignedQuery));
  auto [order, review_thrown, review, mine_thrown, mine, assigned_thrown, assigned] =
      co_await searches.async_wait(cancel_after_failure, asio::use_awaitable);
  const std::array<std::exception_ptr, 3> thrown{review_thrown, mine_thrown, assigned_thrown};
  const std::array<const Found*, 3> found{&review, &mine, &assigned};
  // In the order they ended: what came after the first failure was cancelled by it.
  for (const std::size_t index : order) {
    if (thrown[index]) std::rethrow_exception(thrown[index]);
    if (!*found[index]) co_return github_error(found[index]->error());
  }
  co_return my_work_reply(Json(std::move(*review)), Json(std::move(*mine)), Json(std::move(*assigned)));
}

std::string text_or_empty(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// What a field that is not an object reads as.
const Json kNoFields = Json::object();

}  // namespace

Json inbox_entry(const Json& notification) {
  const Json* subject = field(notification, "subject");
  const Json& subject_object = subject && subject->is_object() ? *subject : kNoFields;
  const Json* full_name = field_at(notification, {"repository", "full_name"});
  const std::string repo = full_name ? text_or_empty(*full_name) : std::string();
  Json entry = Json::object();
  entry.emplace("repo", repo);
  entry.emplace("title", copied(subject_object, "title", ""));
  entry.emplace("kind", copied(subject_object, "type", ""));
  entry.emplace("reason", copied(notification, "reason", ""));
  entry.emplace("when", copied(notification, "updated_at", ""));
  entry.emplace("unread", copied(notification, "unread", false));
  const Json* url = field(subject_object, "url");
  if (url && url->is_string()) {
    const auto& text = url->get_ref<const std::string&>();
    const auto slash = text.rfind('/');
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    if (number_text(last)) entry.emplace("ref", repo + "#" + last);
  }
  return entry;
}

Json repo_entry(const Json& item) {
  Json entry = Json::object();
  entry.emplace("repo", copied(item, "full_name", ""));
  entry.emplace("description", copied(item, "description", ""));
  entry.emplace("stars", copied(item, "stargazers_count", 0));
  entry.emplace("language", copied(item, "language", ""));
  entry.emplace("updated", copied(item, "pushed_at", ""));
  entry.emplace("url", copied(item, "html_url", ""));
  return entry;
}

Json issue_entry(const Json& item) {
  const Json* repository_url = field(item, "repository_url");
  const std::string url_text = repository_url ? text_or_empty(*repository_url) : std::string();
  const auto repos = url_text.find("/repos/");
  const std::string repo = repos == std::string::npos ? std::string() : url_text.substr(repos + 7);
  const Json* number = field(item, "number");
  std::string number_part;
  if (number && number->is_number_unsigned()) number_part = std::to_string(number->get<std::uint64_t>());
  if (number && number->is_number_integer() && !number->is_number_unsigned() && number->get<std::int64_t>() >= 0) {
    number_part = std::to_string(number->get<std::int64_t>());
  }
  const bool pull = field(item, "pull_request") != nullptr;
  Json entry = Json::object();
  entry.emplace("ref", repo + "#" + number_part);
  entry.emplace("title", copied(item, "title", ""));
  entry.emplace("state", copied(item, "state", ""));
  entry.emplace("author", copied_at(item, "/user/login", ""));
  entry.emplace("updated", copied(item, "updated_at", ""));
  entry.emplace("comments", copied(item, "comments", 0));
  entry.emplace("labels", label_names(item));
  entry.emplace("kind", pull ? "pull request" : "issue");
  if (pull) entry.emplace("draft", copied(item, "draft", false));
  return entry;
}

asio::awaitable<std::expected<std::vector<Json>, GitHubError>> search_issues(GitHubContext& context,
                                                                             std::string query, int page_size) {
  auto found = co_await http::get_object(context, "search/issues", issue_query(std::move(query), page_size));
  if (!found) co_return std::unexpected(found.error());
  co_return issue_entries(*found);
}

asio::awaitable<Json> call(GitHubContext& context, std::string tool, Json args) {
  if (tool == "github_connect") co_return co_await connect(context);
  const auto token = co_await resolve_token(context);
  if (!token) {
    co_return error_reply("GitHub isn't connected. Offer to connect it (github_connect).");
  }
  if (tool == "github_inbox") co_return co_await inbox(context, args);
  if (tool == "github_search") co_return co_await search(context, args);
  if (tool == "github_my_work") co_return co_await my_work(context);
  if (tool == "github_read") {
    auto read = co_await issue::read_item(context, arg_text(args, "ref"));
    if (!read) co_return github_error(read.error());
    co_return std::move(*read);
  }
  co_return co_await issue::comment(context, arg_text(args, "ref"), arg_text(args, "text"));
}

}  // namespace zanvel::github::read

namespace zanvel::github {

boost::asio::awaitable<nlohmann::json> GitHubContext::call(std::string tool, nlohmann::json args) {
  co_return co_await read::call(*this, std::move(tool), std::move(args));
}

std::shared_ptr<GitHubContext> make_context(std::shared_ptr<secrets::SecretStore> secrets,
                                            std::shared_ptr<agent::CalendarTimeCell> last_user_turn,
                                            std::shared_ptr<connections::LinkOpener> browser) {
  auto context = std::make_shared<GitHubContext>();
  context->secrets = std::move(secrets);
  context->last_user_turn = std::move(last_user_turn);
  context->browser = std::move(browser);
  context->gh = [host = context->web_host] { return http::gh_auth_token(host); };
  context->gh_stamp = [] { return gh_sign_in_stamp(); };
  return context;
}

}  // namespace zanvel::github
