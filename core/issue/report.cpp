#include "core/issue/report.h"

#include <algorithm>
#include <cerrno>

#include <boost/url/parse.hpp>

#include "core/files/unicode_text.h"
#include "core/issue/log_tail.h"
#include "core/log/log.h"
#include "core/settings/settings_store.h"
#include "core/util/child_run.h"
#include "core/util/utf8.h"

namespace zanvel::issue {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::json;

constexpr std::size_t kDetailChars = 400;

bool repository_part(std::string_view part) {
  if (part.empty() || part.size() > 100 || part == "." || part == "..") return false;
  return std::ranges::all_of(part, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::vector<std::string> gh_arguments(const IssueReporter& reporter, const std::string& title,
                                      const std::string& body, const std::vector<std::string>& labels) {
  std::vector<std::string> arguments{"issue", "create", "--repo", reporter.repository, "--title", title, "--body", body};
  for (const auto& label : labels) {
    arguments.emplace_back("--label");
    arguments.push_back(label);
  }
  return arguments;
}

std::string trimmed(std::string_view text) { return std::string(files::trim_unicode(text)); }

std::string last_nonblank_line(std::string_view text) {
  std::string last;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    const auto line = files::trim_unicode(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty()) last = std::string(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return last;
}

bool holds_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::ranges::any_of(parts, [&](std::string_view part) { return text.find(part) != std::string_view::npos; });
}

Json error_reply(std::string text) { return Json{{"error", std::move(text)}}; }

Json declined_reply() { return Json{{"created", false}, {"message", "Cancelled: did not open a GitHub issue."}}; }

Json filed_reply(const IssueReporter& reporter, const std::string& title, const GhOutput& output) {
  const std::string url = last_nonblank_line(output.standard_output);
  log::write_line("issue: opened " + url);
  const std::string message =
      url.empty() ? "Opened the GitHub issue on " + reporter.repository + "." : "Opened GitHub issue: " + url;
  return Json{{"created", true}, {"repo", reporter.repository}, {"title", title}, {"url", url}, {"message", message}};
}

Json failed_reply(const GhOutput& output) {
  const std::string error = trimmed(output.standard_error);
  const std::string detail = error.empty() ? trimmed(output.standard_output) : error;
  log::write_line("issue: gh failed (" + std::to_string(output.status) + "): " + detail);
  const std::string lower = files::to_lower(detail);
  if (output.status == 127 || lower.find("no such file") != std::string::npos) {
    return error_reply("GitHub CLI (gh) is not installed. Install gh and run gh auth login.");
  }
  if (holds_any(lower, {"auth login", "not logged", "authentication", "401", "token"})) {
    return error_reply("GitHub CLI is not signed in. Run gh auth login in Terminal, then try again.");
  }
  if (detail.empty()) return error_reply("Could not create the GitHub issue.");
  return error_reply(std::string(files::first_chars(detail, kDetailChars)));
}

bool label_missing(const GhOutput& output) {
  return files::to_lower(output.standard_error + output.standard_output).find("not found") != std::string::npos;
}

IssueDraft draft_of(const IssueReporter& reporter, const std::string& title, const std::string& description) {
  return IssueDraft{reporter.repository, title,
                    issue_body(description, reporter.version, reporter.os, log_tail(reporter.log_path))};
}

}  // namespace

std::string build_os() {
#if defined(__x86_64__)
  constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
  constexpr std::string_view kArchitecture = "aarch64";
#else
  constexpr std::string_view kArchitecture = "unknown";
#endif
  return "linux (" + std::string(kArchitecture) + ")";
}

std::string repo_from_url(std::string_view address) {
  const auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return std::string(release::kDefaultIssueRepository);
  const auto segments = parsed->segments();
  auto segment = segments.begin();
  if (segment == segments.end()) return std::string(release::kDefaultIssueRepository);
  const std::string owner = *segment++;
  if (segment == segments.end()) return std::string(release::kDefaultIssueRepository);
  std::string name = *segment;
  if (name.ends_with(".git")) name.resize(name.size() - 4);
  if (!repository_part(owner) || !repository_part(name)) return std::string(release::kDefaultIssueRepository);
  return owner + "/" + name;
}

std::string code_fence(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

std::string issue_body(std::string_view description, std::string_view version, std::string_view os,
                       std::string_view tail) {
  std::string body = std::string(description) + "\n\n### Environment\n- **Zanvel:** " + std::string(version) +
                     "\n- **OS:** " + std::string(os);
  if (tail.empty()) return body;
  const std::string fence = code_fence(tail);
  body += "\n\n<details>\n<summary>Recent zanvel.log</summary>\n\n" + fence + "\n" + std::string(tail) + "\n" + fence +
          "\n</details>";
  return body;
}

std::vector<std::string> split_labels(std::string_view labels) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= labels.size()) {
    const auto comma = labels.find(',', start);
    const auto piece = files::trim_unicode(labels.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

IssueReporter home_reporter(const std::filesystem::path& home, const settings::SettingsStore* settings,
                            Confirmer confirmer) {
  IssueReporter reporter;
  if (settings != nullptr) {
    if (const auto address = settings->get_string(kRepositorySetting)) reporter.repository = repo_from_url(*address);
  }
  reporter.log_path = home / "zanvel.log";
  reporter.confirmer = std::move(confirmer);
  reporter.gh = run_gh;
  reporter.version = std::string(release::kVersionText);
  return reporter;
}

asio::awaitable<Json> report(const IssueReporter& reporter, std::string title, std::string description,
                             std::string labels) {
  title = trimmed(title);
  description = trimmed(description);
  if (title.empty()) co_return error_reply("Provide a short title for the issue.");
  if (description.empty()) co_return error_reply("Describe what went wrong before opening an issue.");
  IssueDraft draft = draft_of(reporter, title, description);
  const std::string body = draft.body;
  const bool approved = reporter.confirmer ? co_await reporter.confirmer(std::move(draft)) : false;
  if (!approved) co_return declined_reply();
  const auto label_list = split_labels(labels);
  GhOutput output = co_await reporter.gh(gh_arguments(reporter, title, body, label_list));
  if (output.status != 0 && !label_list.empty() && label_missing(output)) {
    output = co_await reporter.gh(gh_arguments(reporter, title, body, {}));
  }
  if (output.status == 0) co_return filed_reply(reporter, title, output);
  co_return failed_reply(output);
}

asio::awaitable<GhOutput> run_gh(std::vector<std::string> arguments) {
  util::ChildRun run;
  run.argv.reserve(arguments.size() + 1);
  run.argv.emplace_back("gh");
  run.argv.insert(run.argv.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
  auto exit = co_await util::run_child(std::move(run), kGhLimit);
  if (exit) co_return GhOutput{util::utf8_lossy(exit->output), util::utf8_lossy(exit->error_output), exit->code};
  if (exit.error().kind == util::ChildRunError::Kind::TimedOut) co_return GhOutput{"", "gh command timed out", 124};
  const bool missing = exit.error().system_error == ENOENT;
  co_return GhOutput{"", exit.error().detail, missing ? 127 : 1};
}

}  // namespace zanvel::issue
