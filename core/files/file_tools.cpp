#include "core/files/file_tools.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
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

constexpr std::string_view kListNote = "Only the first 400 entries. List a subfolder for more.";

std::string display_name(const fs::path& path) {
  const fs::path name = path.filename();
  return util::utf8_lossy(name.empty() ? path.native() : name.native());
}

bool is_folder_following_links(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct Window {
  std::size_t start;
  std::size_t end;
};

// Lines from `start` on while they fit the character budget; the first always fits.
Window take_window(const std::vector<std::string_view>& lines, std::size_t start) {
  std::size_t taken_chars = count_chars(lines[start - 1]);
  std::size_t taken = 1;
  while (start - 1 + taken < lines.size()) {
    const std::size_t next = count_chars(lines[start - 1 + taken]);
    if (taken_chars + taken + next > kReadWindowChars) break;
    taken_chars += next;
    ++taken;
  }
  return {start, start + taken - 1};
}

template <typename Guarded>
nlohmann::json with_home(Guarded&& run) {
  auto home = home_folder();
  if (!home) return error_result(home.error());
  return run(HomeGuard::for_home(*home));
}

}  // namespace

nlohmann::json list_folder(std::string_view path) {
  return with_home([&](const HomeGuard& guard) { return list_folder_in(guard, path); });
}

nlohmann::json read_text_file(std::string_view path, std::uint64_t from_line) {
  return with_home(
      [&](const HomeGuard& guard) { return read_text_file_in(guard, path, from_line); });
}

nlohmann::json list_folder_in(const HomeGuard& guard, std::string_view path) {
  auto folder = guard.resolve(path);
  if (!folder) return error_result(folder.error());
  const std::string folder_text = util::utf8_lossy(folder->native());
  if (!is_folder_following_links(*folder)) {
    return error_result(fmt::format("No folder at {}.", folder_text));
  }
  nlohmann::json entries = nlohmann::json::array();
  bool cut = false;
  walk_tree(folder->native(), kListDepth, [&](const WalkEntry& entry) {
    const bool refused = guard.is_refused_text(entry.full_path);
    if (entry.kind == EntryKind::Folder && (refused || is_skipped_dir(entry.name))) {
      return WalkStep::Skip;
    }
    if (refused) return WalkStep::Skip;
    if (entries.size() == kMaxListedEntries) {
      cut = true;
      return WalkStep::Stop;
    }
    std::string shown = util::utf8_lossy(entry.relative_path);
    if (entry.kind == EntryKind::Folder) shown += '/';
    entries.push_back(std::move(shown));
    return WalkStep::Enter;
  });
  nlohmann::json result{{"folder", folder_text}, {"entries", std::move(entries)}};
  if (cut) result["note"] = kListNote;
  return result;
}

nlohmann::json read_text_file_in(const HomeGuard& guard, std::string_view path,
                                 std::uint64_t from_line) {
  auto file = guard.resolve(path);
  if (!file) return error_result(file.error());
  const std::string name = display_name(*file);
  std::string content;
  if (auto loaded = load_text_file(file->native(), content); !loaded) {
    switch (loaded.error().failure) {
      case LoadFailure::TooLarge:
        return error_result(fmt::format("{} is too large to read.", name));
      case LoadFailure::NotText:
        return error_result(fmt::format("{} is not a text file.", name));
      case LoadFailure::Unreadable:
        return error_result(loaded.error().message);
    }
  }
  const std::vector<std::string_view> lines = split_lines(content);
  const std::size_t total = lines.size();
  const std::size_t start =
      from_line == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(from_line, total));
  const Window window = take_window(lines, start);
  std::string text;
  for (std::size_t line = window.start; line <= window.end; ++line) {
    if (line > window.start) text += '\n';
    text += lines[line - 1];
  }
  nlohmann::json result{
      {"file", util::utf8_lossy(file->native())},
      {"lines", fmt::format("{}-{} of {}", window.start, window.end, total)},
      {"text", redact_secrets(text)},
  };
  if (window.end < total) result["next_line"] = window.end + 1;
  return result;
}

}  // namespace zanvel::files
