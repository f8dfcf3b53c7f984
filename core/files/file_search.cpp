#include "core/files/file_search.h"

#include <optional>
#include <string>

#include "core/files/tree_walk.h"
#include "core/files/unicode_text.h"
#include "core/util/utf8.h"

namespace zanvel::files {
namespace {

namespace fs = std::filesystem;
using Clock = SearchLimits::Clock;

constexpr std::string_view kEmptyQuery = "Say what to search for.";
constexpr std::string_view kTooManyMatches =
    "Stopped at 100 text matches. Search a narrower folder or phrase.";
constexpr std::string_view kWalkCut =
    "Stopped looking through files early, so results are incomplete. Search a smaller folder for "
    "more.";
constexpr std::string_view kBudgetOut =
    "Stopped reading file text early, so text matches are incomplete. Search a smaller folder for "
    "more.";
constexpr std::string_view kNoMatches = "No matches.";
constexpr std::size_t kUnlimitedDepth = static_cast<std::size_t>(-1);

struct NamePass {
  nlohmann::json names = nlohmann::json::array();
  std::size_t candidates = 0;
  bool cut = false;
};

// Hands each content candidate to `content`, when there is one, as the walk finds it.
NamePass run_name_pass(const HomeGuard& guard, const fs::path& folder, const std::string& query,
                       const SearchLimits& limits, Clock::time_point deadline,
                       ContentPass* content) {
  NamePass pass;
  std::size_t walked = 0;
  std::string lowered_name;
  walk_tree(folder.native(), kUnlimitedDepth, [&](const WalkEntry& entry) {
    if (++walked > limits.max_walked_entries || limits.now() >= deadline ||
        limits.cancel.stop_requested()) {
      pass.cut = true;
      return WalkStep::Stop;
    }
    const bool refused = guard.is_refused_text(entry.full_path);
    if (entry.kind == EntryKind::Folder && (refused || is_skipped_dir(entry.name))) {
      return WalkStep::Skip;
    }
    if (refused) return WalkStep::Skip;
    if (pass.names.size() < kMaxNameMatches) {
      lowered_name.clear();
      append_lower(lowered_name, entry.name);
      if (lowered_name.find(query) != std::string::npos) {
        pass.names.push_back(util::utf8_lossy(entry.relative_path));
      }
    }
    // Only regular files are read: a pipe or device could block or never end.
    if (entry.kind == EntryKind::File) {
      ++pass.candidates;
      if (content != nullptr) {
        content->add(
            {std::string(entry.full_path), entry.full_path.size() - entry.relative_path.size()});
      }
    }
    return WalkStep::Enter;
  });
  return pass;
}

std::string_view choose_note(const NamePass& pass, const nlohmann::json& matches,
                             bool candidates_left) {
  if (matches.size() >= kMaxTextMatches) return kTooManyMatches;
  if (pass.cut) return kWalkCut;
  if (candidates_left) return kBudgetOut;
  if (pass.names.empty() && matches.empty()) return kNoMatches;
  return {};
}

}  // namespace

nlohmann::json search_files(std::string_view path, std::string_view query, std::stop_token cancel) {
  auto home = home_folder();
  if (!home) return error_result(home.error());
  SearchLimits limits;
  limits.cancel = std::move(cancel);
  return search_files_in(HomeGuard::for_home(*home), path, query, limits);
}

nlohmann::json search_files_in(const HomeGuard& guard, std::string_view path,
                               std::string_view query, const SearchLimits& limits,
                               SearchTimings* timings) {
  if (query.empty()) return error_result(kEmptyQuery);
  auto folder = guard.resolve(path);
  if (!folder) return error_result(folder.error());
  const Clock::time_point start = limits.now();
  const Clock::time_point search_end = start + limits.whole_search_limit;
  const std::string lowered_query = to_lower(query);

  // A line never holds a line feed, so such a query can only match names.
  std::optional<ContentPass> content;
  if (lowered_query.find('\n') == std::string::npos) {
    content.emplace(lowered_query, limits.content_threads, limits.cancel);
  }
  NamePass pass = run_name_pass(guard, *folder, lowered_query, limits,
                                std::min(start + limits.name_pass_limit, search_end),
                                content ? &*content : nullptr);
  const Clock::duration budget =
      pass.names.empty() ? limits.budget_without_names : limits.budget_with_names;
  const Clock::time_point name_end = limits.now();
  const Clock::time_point content_end = std::min(name_end + budget, search_end);

  ContentPassResult found;
  if (content) {
    found = content->finish(limits.now, content_end);
  } else {
    found.files_done = pass.candidates;
  }
  nlohmann::json& matches = found.matches;
  const std::size_t next = found.files_done;
  if (timings != nullptr) {
    timings->name_pass = name_end - start;
    timings->content_pass = limits.now() - name_end;
  }
  const bool candidates_left = next < pass.candidates && matches.size() < kMaxTextMatches;
  const std::string_view note = choose_note(pass, matches, candidates_left);
  nlohmann::json result{{"folder", util::utf8_lossy(folder->native())},
                        {"names", std::move(pass.names)},
                        {"matches", std::move(matches)}};
  if (!note.empty()) result["note"] = note;
  return result;
}

}  // namespace zanvel::files
