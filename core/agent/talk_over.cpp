#include "core/agent/talk_over.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>

#include "audio/pcm.h"
#include "core/files/unicode_text.h"
#include "core/files/unicode_words.h"

namespace zanvel::agent::talk_over {
namespace {

void keep_last(std::vector<std::uint8_t>& bytes, std::size_t limit) {
  if (bytes.size() > limit) bytes.erase(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(limit));
}

}  // namespace

std::optional<std::vector<float>> append_audio(TalkOverState& state, std::span<const std::uint8_t> bytes) {
  state.window.insert(state.window.end(), bytes.begin(), bytes.end());
  keep_last(state.window, kWindowBytes);
  state.pending.insert(state.pending.end(), bytes.begin(), bytes.end());
  if (state.pending.size() < kEvaluationBytes) return std::nullopt;
  float level = audio::pcm16_level(state.pending);
  state.pending.clear();
  if (level <= kLoudLevel) return std::nullopt;
  std::size_t take = std::min(state.window.size(), kCheckBytes);
  return audio::pcm16_to_f32(std::span(state.window).last(take));
}

bool is_new_speech(std::string_view heard, std::string_view reply) {
  std::vector<std::string> reply_words = files::lower_words(reply);
  std::set<std::string> known(reply_words.begin(), reply_words.end());
  std::vector<std::string> heard_words = files::lower_words(heard);
  auto new_words = std::count_if(heard_words.begin(), heard_words.end(),
                                 [&](const std::string& word) { return !known.contains(word); });
  if (static_cast<std::size_t>(new_words) < kNewWordsNeeded) return false;
  return text_similarity(heard, files::last_chars(reply, kReplyTailChars)) < kNewSpeechSimilarity;
}

double text_similarity(std::string_view a, std::string_view b) {
  const std::u32string needle = files::lower_alphanumerics(a);
  if (needle.empty()) return 1.0;
  const std::u32string haystack = files::lower_alphanumerics(b);
  // One row of the edit distance of `needle` against any stretch of `haystack`: a match may
  // start (row 0 is all zeros) and end (the minimum of the last row) anywhere.
  std::vector<std::size_t> row(haystack.size() + 1, 0);
  for (std::size_t i = 1; i <= needle.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= haystack.size(); ++j) {
      std::size_t above = row[j];
      std::size_t substitution = diagonal + (needle[i - 1] == haystack[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  std::size_t distance = *std::min_element(row.begin(), row.end());
  return 1.0 - static_cast<double>(distance) / static_cast<double>(needle.size());
}

}  // namespace zanvel::agent::talk_over
