#include "core/screen/lessons/program_text.h"

#include <vector>

#include "core/files/text_file.h"
#include "core/util/text.h"

namespace zanvel::screen::lessons {
namespace {

constexpr std::string_view kFence = "```";
constexpr std::string_view kTitleCall = "lessonTitle(";
constexpr std::size_t kTitleFromQuestion = 48;

// The first `count` code points of valid UTF-8 text; invalid bytes count as one each.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

std::string strip_code_fence(std::string_view reply) {
  std::vector<std::string_view> lines = files::split_lines(util::trim_whitespace(reply));
  if (lines.front().starts_with(kFence)) lines.erase(lines.begin());
  if (!lines.empty() && lines.back().starts_with(kFence)) lines.pop_back();
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

std::string complete_statements(std::string_view partial) {
  if (partial.starts_with(kFence)) {
    const std::size_t line_end = partial.find('\n');
    if (line_end == std::string_view::npos) return {};
    partial.remove_prefix(line_end + 1);
  }
  const std::size_t last = partial.rfind(";\n");
  if (last == std::string_view::npos) return {};
  return std::string(partial.substr(0, last + 2));
}

std::string lesson_title(std::string_view program, std::string_view question) {
  const std::size_t call = program.find(kTitleCall);
  if (call != std::string_view::npos && call + kTitleCall.size() < program.size()) {
    const std::size_t open = call + kTitleCall.size();
    const char quote = program[open];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = program.find(quote, open + 1);
      if (close != std::string_view::npos) {
        std::string_view title = util::trim_whitespace(program.substr(open + 1, close - open - 1));
        if (!title.empty()) return std::string(title);
      }
    }
  }
  return std::string(first_chars(question, kTitleFromQuestion));
}

}  // namespace zanvel::screen::lessons
