#include "core/memory/text.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/unistr.h>

#include "core/files/unicode_text.h"

namespace zanvel::memory::text {
namespace {

bool is_dropped_mark(UChar32 c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const auto cp = static_cast<UChar32>(c);
  return u_isUAlphabetic(cp) || u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string fold(std::string_view text) {
  if (is_ascii(text)) return files::ascii_lower(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
  if (U_FAILURE(status)) decomposed = source;
  std::u16string marks_dropped;
  marks_dropped.reserve(static_cast<std::size_t>(decomposed.length()));
  const char16_t* units = decomposed.getBuffer();
  const int32_t length = decomposed.length();
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U16_NEXT(units, i, length, c);
    if (!is_dropped_mark(c)) marks_dropped.append(units + start, static_cast<std::size_t>(i - start));
  }
  icu::UnicodeString kept(marks_dropped.data(), static_cast<int32_t>(marks_dropped.size()));
  kept.toLower(icu::Locale::getRoot());
  return to_utf8(kept);
}

namespace {

std::vector<std::string> split_folded(std::string_view text, std::size_t min_chars) {
  const std::string folded = fold(text);
  std::vector<std::string> tokens;
  std::size_t start = 0;
  std::size_t chars = 0;
  const auto flush = [&](std::size_t end) {
    if (chars >= min_chars && chars > 0) tokens.emplace_back(folded.substr(start, end - start));
    chars = 0;
  };
  std::size_t pos = 0;
  while (pos < folded.size()) {
    const files::DecodedChar decoded = files::decode_char(folded, pos);
    if (is_word_char(decoded.code_point)) {
      if (chars == 0) start = pos;
      ++chars;
    } else {
      flush(pos);
    }
    pos += decoded.length;
  }
  flush(folded.size());
  return tokens;
}

}  // namespace

std::vector<std::string> split_words(std::string_view text) { return split_folded(text, 1); }

std::vector<std::string> tokenize(std::string_view text) { return split_folded(text, 2); }

std::string capitalize(std::string_view word) {
  if (word.empty()) return {};
  const files::DecodedChar first = files::decode_char(word, 0);
  auto head = icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(first.length)));
  head.toUpper(icu::Locale::getRoot());
  return to_utf8(head) + files::to_lower(word.substr(first.length));
}

}  // namespace zanvel::memory::text
