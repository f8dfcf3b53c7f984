#include "core/memory/sessions.h"

#include <algorithm>
#include <ctime>

#include "core/log/log.h"
#include "core/memory/note.h"
#include "core/memory/note_set.h"
#include "core/memory/read_text.h"
#include "core/util/keep_aside.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::memory::passes {

bool append_session_summary(const std::filesystem::path& sessions, std::string_view summary, double time) {
  const std::string text = store::redact_text(summary);
  if (text.empty()) return false;
  const std::string date = local_date(time);
  const auto path = sessions / (date + ".md");
  auto read = read_text(path);
  if (!read) {
    log::write_line("memory: session summary not added: " + read.error().message());
    return false;
  }
  std::optional<std::string> existing = std::move(*read);
  if (existing && !util::is_valid_utf8(*existing)) {
    (void)util::keep_bad_file("memory", path, "not UTF-8 text");
    existing.reset();
  }
  if (!existing) existing = "# Sessions " + date + "\n";
  if (existing->find(text) != std::string::npos) return false;
  const std::string separator = existing->ends_with('\n') ? "" : "\n";
  return store::write_file_atomic(path, *existing + separator + "- " + text + "\n").has_value();
}

std::optional<std::filesystem::path> note_path(const std::filesystem::path& root, std::string_view id) {
  if (id.empty() || id.find("..") != std::string_view::npos || id.front() == '/' || id.front() == '\\') {
    return std::nullopt;
  }
  std::filesystem::path path = root;
  std::size_t start = 0;
  while (start <= id.size()) {
    const std::size_t end = std::min(id.find_first_of("/\\", start), id.size());
    const std::string_view part = id.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (part.find(':') != std::string_view::npos) return std::nullopt;
      path /= std::string(part);
    }
    start = end + 1;
  }
  const auto relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return path;
}

std::string local_date(double time) {
  const std::time_t seconds = static_cast<std::time_t>(store::whole_seconds(time));
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return "1970-01-01";
  char buffer[32];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
  return std::string(buffer, length);
}

}  // namespace zanvel::memory::passes

namespace zanvel::memory::store {
namespace {

std::vector<std::string> bullets_of(std::string_view text) {
  std::vector<std::string> bullets;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const auto line = util::trim_whitespace(text.substr(start, end - start));
    if (line.starts_with("- ")) bullets.emplace_back(line.substr(2));
    start = end + 1;
  }
  return bullets;
}

}  // namespace

std::vector<std::string> session_lines(const std::filesystem::path& sessions, std::size_t count) {
  std::vector<std::string> lines;
  std::error_code code;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(sessions, code), end; !code && it != end; it.increment(code)) {
    if (it->path().extension() == ".md") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().string() > b.filename().string(); });
  for (const auto& file : files) {
    const auto text = read_text(file);
    if (!text || !*text || !util::is_valid_utf8(**text)) continue;
    const std::string stem = util::is_valid_utf8(file.stem().string()) ? file.stem().string() : std::string();
    const auto bullets = bullets_of(**text);
    for (auto it = bullets.rbegin(); it != bullets.rend(); ++it) {
      if (lines.size() >= count) return lines;
      lines.push_back("[" + stem + "] " + *it);
    }
  }
  return lines;
}

}  // namespace zanvel::memory::store
