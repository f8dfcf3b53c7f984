#include "core/talk/wake.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/files/unicode_text.h"
#include "core/files/unicode_words.h"
#include "core/speech/recognition.h"

namespace zanvel::talk::wake {

std::string normalize(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(unicode, status);
    if (U_SUCCESS(status)) unicode = std::move(composed);
  }
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::vector<std::string> words(std::string_view normalized) {
  std::vector<std::string> found;
  std::string current;
  for (std::size_t pos = 0; pos < normalized.size();) {
    const files::DecodedChar decoded = files::decode_char(normalized, pos);
    if (decoded.valid && files::is_alphanumeric(decoded.code_point)) {
      current.append(normalized.substr(pos, decoded.length));
    } else if (!current.empty()) {
      found.push_back(std::move(current));
      current.clear();
    }
    pos += decoded.length;
  }
  if (!current.empty()) found.push_back(std::move(current));
  return found;
}

std::optional<bool> find_phrase(const std::vector<std::string>& phrase_words, std::string_view heard) {
  if (phrase_words.empty()) return std::nullopt;
  const std::vector<std::string> heard_words = words(normalize(heard));
  if (heard_words.size() < phrase_words.size()) return std::nullopt;
  for (std::size_t start = 0; start + phrase_words.size() <= heard_words.size(); ++start) {
    if (std::equal(phrase_words.begin(), phrase_words.end(), heard_words.begin() + static_cast<std::ptrdiff_t>(start))) {
      return start + phrase_words.size() < heard_words.size();
    }
  }
  return std::nullopt;
}

RollingWindow::RollingWindow() : ring_(WAKE_WINDOW_SAMPLES) {}

void RollingWindow::append(std::span<const float> samples) {
  if (samples.size() > WAKE_WINDOW_SAMPLES) samples = samples.last(WAKE_WINDOW_SAMPLES);
  const std::size_t overflow = size_ + samples.size() > WAKE_WINDOW_SAMPLES ? size_ + samples.size() - WAKE_WINDOW_SAMPLES : 0;
  start_ = (start_ + overflow) % WAKE_WINDOW_SAMPLES;
  size_ -= overflow;
  for (float sample : samples) {
    ring_[(start_ + size_) % WAKE_WINDOW_SAMPLES] = sample;
    ++size_;
  }
}

std::vector<float> RollingWindow::take() {
  std::vector<float> content;
  content.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) content.push_back(ring_[(start_ + i) % WAKE_WINDOW_SAMPLES]);
  start_ = 0;
  size_ = 0;
  return content;
}

namespace {

// The hit of the first text that holds the phrase, taking the window's content.
std::optional<WakeHit> first_match(const std::vector<std::string>& phrase_words, std::vector<std::string>& texts,
                                   RollingWindow& window) {
  for (auto& text : texts) {
    if (auto trailing = find_phrase(phrase_words, text)) return WakeHit{std::move(text), window.take(), *trailing};
  }
  return std::nullopt;
}

}  // namespace

boost::asio::awaitable<std::expected<std::optional<WakeHit>, speech::SpeechModelError>> detect(
    Chunks& chunks, speech::LocalSpeech& engines, std::string phrase) {
  const std::vector<std::string> phrase_words = words(normalize(phrase));
  RollingWindow window;
  while (auto chunk = co_await chunks.recv()) {
    window.append(*chunk);
    auto texts = speech::asr_accept_samples(*engines.recognizer, *engines.vad, *chunk);
    if (!texts) co_return std::unexpected(texts.error());
    if (auto hit = first_match(phrase_words, *texts, window)) {
      engines.vad->reset();
      co_return hit;
    }
  }
  auto rest = speech::asr_flush(*engines.recognizer, *engines.vad);
  if (!rest) co_return std::unexpected(rest.error());
  co_return first_match(phrase_words, *rest, window);
}

}  // namespace zanvel::talk::wake
