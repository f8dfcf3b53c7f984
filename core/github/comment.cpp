#include "core/github/comment.h"

#include "core/github/http.h"
#include "core/github/reference.h"
#include "core/github/text.h"

namespace zanvel::github::issue {
namespace {

using Json = nlohmann::json;

// Confirmed calls clear the question; any other call asks (again).
bool confirmed(GitHubContext& context, std::string key, std::string_view language) {
  const auto now = context.clock();
  const std::lock_guard lock(context.mutex);
  static const agent::CalendarTimeCell kNoTurns;
  const auto& turns = context.last_user_turn ? *context.last_user_turn : kNoTurns;
  return connections::consent_decide(context.state.pending, std::move(key), turns, now, language);
}

Json asking(const std::string& where, const std::string& text, std::string_view language) {
  const std::string question = "Post this on " + where + ": \"" + clip(text, 300) + "\"?";
  return Json{{"status_note", "Not done yet."},
              {"ask", connections::consent_question(question, language)},
              {"next",
               "Say the question, wait for the user's answer, and only if they say yes call again with "
               "exactly the same arguments."}};
}

Json error_reply(std::string text) { return Json{{"error", std::move(text)}}; }

Json posted_reply(const std::string& where, const Json& reply) {
  return Json{{"done", "Commented on " + where + "."},
              {"url", copied(reply, "html_url", "")},
              {"next", "Tell the user in one short line it's posted."}};
}

Json comment_body(const std::string& text) { return Json{{"body", text}}; }

}  // namespace

boost::asio::awaitable<Json> comment(GitHubContext& context, std::string ref, std::string text) {
  const auto item = read::parse_ref(ref, context.web_host);
  if (!item) co_return error_reply(read::ref_error(context.web_host));
  if (text.empty()) co_return error_reply("Pass the comment text.");
  const std::string where = item->text();
  const std::string language = context.language();
  if (!confirmed(context, "comment " + where + " " + text, language)) co_return asking(where, text, language);
  const std::string path = "repos/" + item->repo + "/issues/" + std::to_string(item->number) + "/comments";
  auto posted = co_await http::send(context, "POST", path, {}, comment_body(text));
  if (!posted) co_return error_reply("GitHub: " + posted.error().message);
  co_return posted_reply(where, *posted);
}

}  // namespace zanvel::github::issue
