#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

#include "core/files/unicode_text.h"
#include "core/files/unicode_words.h"
#include "core/subagents/finish.h"
#include "core/util/read_file.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::subagents::finish {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCandidateChars = 2000;
constexpr std::size_t kAgentsChars = 3000;
constexpr std::size_t kNoteChars = 1500;
constexpr std::size_t kDocsLimit = 200;
constexpr std::size_t kKeptNotes = 3;

std::string file_text(const fs::path& path) {
  auto bytes = util::read_whole_file(path);
  return bytes ? util::utf8_lossy(*bytes) : std::string();
}

std::vector<std::string> keywords(std::string_view goal) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  for (auto& word : files::lower_words(goal)) {
    if (files::count_chars(word) > 3 && seen.insert(word).second) words.push_back(std::move(word));
  }
  return words;
}

std::vector<std::string> candidates(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder / "docs", error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().native();
    if (!util::is_valid_utf8(name) || name.size() <= 3) continue;
    if (util::ascii_lower(name.substr(name.size() - 3)) == ".md") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.size() > kDocsLimit) names.resize(kDocsLimit);
  std::vector<std::string> out{"README.md"};
  for (auto& name : names) out.push_back("docs/" + name);
  return out;
}

}  // namespace

std::string project_notes(const fs::path& folder, std::string_view goal) {
  const auto words = keywords(goal);
  struct Scored {
    std::string name;
    std::string text;
    std::size_t score;
  };
  std::vector<Scored> scored;
  for (auto& name : candidates(folder)) {
    std::string text(files::first_chars(file_text(folder / name), kCandidateChars));
    if (text.empty()) continue;
    std::string haystack = files::to_lower(name + " " + text);
    std::size_t score = std::count_if(words.begin(), words.end(), [&](const std::string& word) {
      return haystack.find(word) != std::string::npos;
    });
    if (score > 0) scored.push_back({std::move(name), std::move(text), score});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
  if (scored.size() > kKeptNotes) scored.resize(kKeptNotes);
  std::vector<std::string> notes;
  if (std::string agents = file_text(folder / "AGENTS.md"); !agents.empty()) {
    notes.push_back("AGENTS.md:\n" + std::string(files::first_chars(agents, kAgentsChars)));
  }
  for (const auto& note : scored) {
    notes.push_back(note.name + ":\n" + std::string(files::first_chars(note.text, kNoteChars)));
  }
  std::string joined;
  for (std::size_t i = 0; i < notes.size(); ++i) joined += (i ? "\n\n" : "") + notes[i];
  return joined;
}

}  // namespace zanvel::subagents::finish
