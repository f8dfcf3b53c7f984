#include "core/files/file_search.h"

#include <fmt/format.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/redact.h"
#include "core/files/text_file.h"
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

struct Candidate {
  std::string full_path;
  std::string relative_path;
};

struct NamePass {
  nlohmann::json names = nlohmann::json::array();
  std::vector<Candidate> candidates;
  bool cut = false;
};

NamePass run_name_pass(const HomeGuard& guard, const fs::path& folder, const std::string& query,
                       const SearchLimits& limits, Clock::time_point deadline) {
  NamePass pass;
  std::size_t walked = 0;
  std::string lowered_name;
  walk_tree(folder.native(), kUnlimitedDepth, [&](const WalkEntry& entry) {
    if (++walked > limits.max_walked_entries || limits.now() >= deadline) {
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
      pass.candidates.push_back({std::string(entry.full_path), std::string(entry.relative_path)});
    }
    return WalkStep::Enter;
  });
  return pass;
}

// Appends the lines of each file that contain the query: at most 5 a file, 100 in all.
class ContentSearch {
 public:
  ContentSearch(std::string query, nlohmann::json& matches)
      : query_(std::move(query)), matches_(matches) {}

  void search_file(const Candidate& candidate) {
    if (!load_text_file(candidate.full_path, content_)) return;
    lowered_.clear();
    append_lower(lowered_, content_);
    std::size_t found_here = 0;
    std::size_t line_number = 1;
    std::size_t lowered_line_start = 0;
    std::size_t original_line_start = 0;
    std::size_t search_from = 0;
    while (found_here < kMaxMatchesPerFile && matches_.size() < kMaxTextMatches) {
      const void* hit = memmem(lowered_.data() + search_from, lowered_.size() - search_from,
                               query_.data(), query_.size());
      if (hit == nullptr) return;
      const std::size_t at =
          static_cast<std::size_t>(static_cast<const char*>(hit) - lowered_.data());
      advance_lines(lowered_line_start, original_line_start, line_number, at);
      const std::size_t original_end = line_end(content_, original_line_start);
      const std::string_view line(content_.data() + original_line_start,
                                  original_end - original_line_start);
      add_match(candidate.relative_path, line_number, line);
      ++found_here;
      const std::size_t lowered_end = line_end(lowered_, lowered_line_start);
      if (lowered_end >= lowered_.size()) return;
      search_from = lowered_end + 1;
    }
  }

 private:
  static std::size_t line_end(const std::string& text, std::size_t from) {
    const std::size_t end = text.find('\n', from);
    return end == std::string::npos ? text.size() : end;
  }

  // Moves both line starts forward to the line that holds `at` in the lowered text; line feeds
  // map one to one between the original and its lower case.
  void advance_lines(std::size_t& lowered_start, std::size_t& original_start,
                     std::size_t& line_number, std::size_t at) {
    while (true) {
      const std::size_t end = lowered_.find('\n', lowered_start);
      if (end == std::string::npos || end >= at) return;
      lowered_start = end + 1;
      original_start = content_.find('\n', original_start) + 1;
      ++line_number;
    }
  }

  void add_match(const std::string& relative, std::size_t line_number, std::string_view line) {
    const std::string full = fmt::format("{}:{}:{}", util::utf8_lossy(relative), line_number, line);
    matches_.push_back(redact_secrets(first_chars(full, kMaxMatchChars)));
  }

  std::string query_;
  nlohmann::json& matches_;
  std::string content_;
  std::string lowered_;
};

std::string_view choose_note(const NamePass& pass, const nlohmann::json& matches,
                             bool candidates_left) {
  if (matches.size() >= kMaxTextMatches) return kTooManyMatches;
  if (pass.cut) return kWalkCut;
  if (candidates_left) return kBudgetOut;
  if (pass.names.empty() && matches.empty()) return kNoMatches;
  return {};
}

}  // namespace

nlohmann::json search_files(std::string_view path, std::string_view query) {
  auto home = home_folder();
  if (!home) return error_result(home.error());
  return search_files_in(HomeGuard::for_home(*home), path, query);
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

  NamePass pass = run_name_pass(guard, *folder, lowered_query, limits,
                                std::min(start + limits.name_pass_limit, search_end));
  const Clock::duration budget =
      pass.names.empty() ? limits.budget_without_names : limits.budget_with_names;
  const Clock::time_point name_end = limits.now();
  const Clock::time_point content_end = std::min(name_end + budget, search_end);

  nlohmann::json matches = nlohmann::json::array();
  std::size_t next = 0;
  // A line never holds a line feed, so such a query can only match names.
  if (lowered_query.find('\n') == std::string::npos) {
    ContentSearch content(lowered_query, matches);
    for (; next < pass.candidates.size() && matches.size() < kMaxTextMatches; ++next) {
      if (limits.now() >= content_end) break;
      content.search_file(pass.candidates[next]);
    }
  } else {
    next = pass.candidates.size();
  }
  if (timings != nullptr) {
    timings->name_pass = name_end - start;
    timings->content_pass = limits.now() - name_end;
  }
  const bool candidates_left = next < pass.candidates.size() && matches.size() < kMaxTextMatches;
  const std::string_view note = choose_note(pass, matches, candidates_left);
  nlohmann::json result{{"folder", util::utf8_lossy(folder->native())},
                        {"names", std::move(pass.names)},
                        {"matches", std::move(matches)}};
  if (!note.empty()) result["note"] = note;
  return result;
}

}  // namespace zanvel::files
