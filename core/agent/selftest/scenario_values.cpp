#include "core/agent/selftest/scenario_values.h"

#include <tuple>
#include <variant>

#include "core/files/unicode_text.h"
#include "core/files/unicode_words.h"

namespace zanvel::agent::selftest {

namespace {

std::string alphanumerics_of(std::string_view piece) {
  std::string kept;
  for (std::size_t at = 0; at < piece.size();) {
    const auto decoded = files::decode_char(piece, at);
    if (decoded.valid && files::is_alphanumeric(decoded.code_point)) kept.append(piece.substr(at, decoded.length));
    at += decoded.length;
  }
  return kept;
}

auto contents(const notice::SessionReady& n) { return std::tie(n.resumable); }
auto contents(const notice::Exchange& n) { return std::tie(n.user, n.reply); }
auto contents(const notice::FirstSoundLatency& n) { return std::tie(n.ms); }
auto contents(const notice::ConversationEnded& n) { return std::tie(n.reason); }
auto contents(const notice::Failed& n) { return std::tie(n.text); }

}  // namespace

std::vector<std::uint8_t> tone_pcm(std::size_t n) {
  std::vector<std::uint8_t> pcm;
  pcm.reserve(n);
  for (std::size_t sample = 0; sample < n / 2; ++sample) {
    const std::int16_t value = (sample / 8) % 2 == 0 ? 8000 : -8000;
    const auto bits = static_cast<std::uint16_t>(value);
    pcm.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    pcm.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  return pcm;
}

std::vector<std::string> sentence_keys(std::string_view text, char first, char second, char third) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != first && text[end] != second && text[end] != third) ++end;
    std::string key = alphanumerics_of(text.substr(start, end - start));
    if (!key.empty()) keys.push_back(std::move(key));
    start = end + 1;
  }
  return keys;
}

bool agent_event_eq(const AgentNotice& a, const AgentNotice& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& left) {
        using Kind = std::decay_t<decltype(left)>;
        return contents(left) == contents(std::get<Kind>(b));
      },
      a);
}

}  // namespace zanvel::agent::selftest
