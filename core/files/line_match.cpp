#include "core/files/line_match.h"

#include <cstring>

#include "core/files/unicode_text.h"

namespace zanvel::files {
namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t line_start_before(std::string_view text, std::size_t at) {
  const void* feed = memrchr(text.data(), '\n', at);
  return feed == nullptr
             ? 0
             : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
}

std::size_t line_end_from(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  return end == npos ? text.size() : end;
}

// Numbers lines lazily: line feeds are counted only up to the lines asked for, in order.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}

  MatchedLine line_starting_at(std::size_t start) {
    while (const void* feed = std::memchr(text_.data() + counted_to_, '\n', start - counted_to_)) {
      counted_to_ = static_cast<std::size_t>(static_cast<const char*>(feed) - text_.data()) + 1;
      ++number_;
    }
    return {number_, text_.substr(start, line_end_from(text_, start) - start)};
  }

 private:
  std::string_view text_;
  std::size_t counted_to_ = 0;
  std::size_t number_ = 1;
};

}  // namespace

LineMatcher::LineMatcher(std::string lowered_query)
    : query_(lowered_query), ascii_finder_(std::move(lowered_query)) {}

// `from` is always the start of a line. Whole ASCII lines up to the next line with other bytes
// are searched in place; such a line is lowered on its own and searched.
std::optional<std::vector<MatchedLine>> LineMatcher::find(std::string_view text,
                                                          std::size_t max_lines,
                                                          const std::stop_token& stop) const {
  std::vector<MatchedLine> found;
  LineCounter lines(text);
  std::string lowered;
  std::size_t non_ascii = find_non_ascii(text, 0);
  std::size_t from = 0;
  while (found.size() < max_lines && from < text.size()) {
    if (stop.stop_requested()) return std::nullopt;
    if (non_ascii != npos && non_ascii < from) non_ascii = find_non_ascii(text, from);
    const std::size_t mixed_line =
        non_ascii == npos ? text.size() : line_start_before(text, non_ascii);
    if (mixed_line == from) {
      const std::size_t end = line_end_from(text, from);
      lowered.clear();
      append_lower(lowered, text.substr(from, end - from));
      if (lowered.find(query_) != npos) found.push_back(lines.line_starting_at(from));
      from = end + 1;
      continue;
    }
    const std::size_t hit = ascii_finder_.find(text.substr(0, mixed_line), from);
    if (hit == npos) {
      from = mixed_line;
      continue;
    }
    found.push_back(lines.line_starting_at(line_start_before(text, hit)));
    from = line_end_from(text, hit) + 1;
  }
  return found;
}

}  // namespace zanvel::files
