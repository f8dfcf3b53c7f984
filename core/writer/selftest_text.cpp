#include "core/writer/selftest_text.h"

#include "core/util/utf8.h"

namespace zanvel::writer::selftest {
namespace {

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// At most `count` characters of valid UTF-8 `text`, taken from its end, last one first.
std::string reverse_valid(std::string_view text, std::size_t count) {
  std::string reversed;
  std::size_t end = text.size();
  for (std::size_t taken = 0; taken < count && end > 0; ++taken) {
    std::size_t start = end - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    reversed.append(text.substr(start, end - start));
    end = start;
  }
  return reversed;
}

}  // namespace

std::string reverse_chars(std::string_view text, std::size_t count) {
  if (util::is_valid_utf8(text)) return reverse_valid(text, count);
  return reverse_valid(util::utf8_lossy(text), count);
}

// A text has no more characters than bytes, also after the repair.
std::string reverse_string(std::string_view text) {
  return reverse_chars(text, text.size());
}

}  // namespace zanvel::writer::selftest
