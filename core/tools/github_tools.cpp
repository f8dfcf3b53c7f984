#include "core/tools/groups.h"

namespace zanvel::tools::declarations {
namespace {

// The web site's host name is spelled out once so both reference texts stay identical.
constexpr const char* kGithubHost = "github.com";

std::string reference_text() {
  return std::string("owner/repo#number or a ") + kGithubHost + " issue or pull request URL";
}

}  // namespace

std::vector<ToolDeclaration> github_tools() {
  std::vector<ToolDeclaration> tools;
  tools.reserve(6);
  tools.push_back(declare_object(
      "github_inbox",
      "The user's unread GitHub notifications, newest first: repo, title, kind (PullRequest, "
      "Issue, Release, ...), reason (review_requested, mention, assign, ...), when, and a ref "
      "like owner/repo#12 to pass to github_read.",
      object_schema({{"all", property_schema("Include notifications already read", "BOOLEAN")}})));
  tools.push_back(
      {{"name", "github_my_work"},
       {"description",
        "What is waiting on the user on GitHub: open pull requests asking for their review, their "
        "own open pull requests (with draft state), and open issues assigned to them. Each item "
        "has a ref like owner/repo#12 for github_read."}});
  tools.push_back(declare_object(
      "github_search",
      "Search GitHub with its search syntax, for example 'repo:owner/name is:open label:bug' or "
      "'is:pr author:@me merged:>2026-11-01'. kind issues (issues and pull requests, the "
      "default) or repos. Returns up to 10 results.",
      with_required(object_schema({{"query", property_schema("GitHub search query", "STRING")},
                                   {"kind", property_schema("issues (default) or repos",
                                                            "STRING")}}),
                    {"query"})));
  tools.push_back(declare_object(
      "github_read",
      "Read one issue or pull request: title, state, author, labels, body, the latest comments, "
      "and for a pull request its draft and merge state, size, and CI status.",
      with_required(object_schema({{"ref", property_schema(reference_text(), "STRING")}}),
                    {"ref"})));
  tools.push_back(declare_object(
      "github_comment",
      "Post a comment on an issue or pull request. The first call returns the read-back to say; "
      "call again with exactly the same arguments only after the user says yes. Write the exact "
      "final comment yourself.",
      with_required(
          object_schema({{"ref", property_schema(reference_text(), "STRING")},
                         {"text", property_schema("The exact comment, Markdown", "STRING")}}),
          {"ref", "text"})));
  tools.push_back(
      {{"name", "github_connect"},
       {"description",
        "Connect GitHub to Zanvel. Uses the GitHub CLI sign-in when there is one; otherwise opens "
        "GitHub's token page and Zanvel's Connections page so the user can paste a token."}});
  return tools;
}

ToolDeclaration web_search_tool() {
  return declare_object(
      "web_search",
      "Search the web for current facts: news, prices, versions, opening hours, anything that may "
      "have changed. Returns a short answer and its sources.",
      with_required(
          object_schema({{"query", property_schema("What to find, as a full question", "STRING")}}),
          {"query"}));
}

}  // namespace zanvel::tools::declarations
