#include "core/connections/consent.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace zanvel::connections {
namespace {

struct ConsentTable {
  std::string_view language;
  std::vector<std::string_view> yes;  // words or space-separated phrases
  std::vector<std::string_view> no;
};

const std::vector<ConsentTable>& consent_tables() {
  static const std::vector<ConsentTable> tables{
      {"en",
       {"yes", "yeah", "yep", "yup", "sure", "ok", "okay", "go ahead", "do it", "please do"},
       {"no", "nope", "not", "don't", "dont", "cancel", "stop", "wait", "never"}},
      {"de",
       {"ja", "jawohl", "klar", "okay", "ok", "gerne", "mach das", "los"},
       {"nein", "nicht", "stopp", "stop", "abbrechen", "warte", "halt"}},
      {"fr",
       {"oui", "ouais", "d'accord", "ok", "okay", "vas-y", "allez-y"},
       {"non", "pas", "annule", "annuler", "stop", "arrête", "attends", "attendez"}},
      {"es",
       {"sí", "vale", "claro", "ok", "dale", "adelante"},
       {"no", "cancela", "cancelar", "espera", "para", "detente", "nunca"}},
      {"it",
       {"sì", "certo", "ok", "va bene", "vai"},
       {"no", "non", "annulla", "aspetta", "ferma", "stop"}},
      {"pt",
       {"sim", "claro", "pode", "ok"},
       {"não", "nao", "cancela", "cancelar", "espera", "pare", "para"}},
      {"nl",
       {"ja", "jazeker", "prima", "ok", "oké", "doe maar"},
       {"nee", "niet", "stop", "annuleer", "wacht"}},
  };
  return tables;
}

bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         c == '\'' || c == '-';
}

// Lower-cased words; the typographic apostrophe counts as the plain one, the other general
// punctuation marks and the Latin-1 ones (¡ ¿ « » and the like) separate words.
std::vector<std::string> words_of(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "\xE2\x80\x99") {
      plain += '\'';
      i += 2;
      continue;
    }
    if (i + 2 < text.size() && text[i] == '\xE2' && (text[i + 1] == '\x80' || text[i + 1] == '\x81')) {
      plain += ' ';
      i += 2;
      continue;
    }
    if (i + 1 < text.size() && text[i] == '\xC2' && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) <= 0xBF) {
      plain += ' ';
      i += 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    plain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  }
  std::vector<std::string> words;
  std::string word;
  const auto flush = [&] {
    while (!word.empty() && (word.front() == '\'' || word.front() == '-')) word.erase(word.begin());
    while (!word.empty() && (word.back() == '\'' || word.back() == '-')) word.pop_back();
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (const char c : plain) {
    if (is_word_byte(static_cast<unsigned char>(c))) {
      word += c;
    } else {
      flush();
    }
  }
  flush();
  return words;
}

bool holds_phrase(const std::vector<std::string>& words, std::string_view phrase) {
  const auto parts = words_of(phrase);
  if (parts.empty() || parts.size() > words.size()) return false;
  for (std::size_t start = 0; start + parts.size() <= words.size(); ++start) {
    if (std::equal(parts.begin(), parts.end(), words.begin() + static_cast<std::ptrdiff_t>(start))) return true;
  }
  return false;
}

bool holds_any(const std::vector<std::string>& words, std::span<const std::string_view> phrases) {
  return std::ranges::any_of(phrases, [&](std::string_view phrase) { return holds_phrase(words, phrase); });
}

std::string primary_subtag(std::string_view language) {
  if (language.empty()) return "en";
  const auto end = language.find_first_of("-_");
  std::string tag(language.substr(0, end));
  for (char& c : tag) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tag;
}

}  // namespace

ConsentAnswer read_consent(std::string_view words, std::string_view language) {
  const auto tag = primary_subtag(language);
  const auto& tables = consent_tables();
  const auto table = std::ranges::find(tables, tag, &ConsentTable::language);
  if (table == tables.end()) return ConsentAnswer::Unclear;
  const auto said = words_of(words);
  if (holds_any(said, table->no)) return ConsentAnswer::No;
  if (holds_any(said, table->yes)) return ConsentAnswer::Yes;
  return ConsentAnswer::Unclear;
}

bool consent_confirms(const std::optional<ConsentAsk>& pending, std::string_view key,
                      const agent::UserTurn& turn, std::chrono::system_clock::time_point now,
                      std::string_view language) {
  if (!pending || pending->key != key) return false;
  if (now - pending->asked_at > kConsentLifetime) return false;
  if (turn.when <= pending->asked_at || turn.conversation != pending->conversation) return false;
  return read_consent(turn.words, language) == ConsentAnswer::Yes;
}

bool consent_decide(std::optional<ConsentAsk>& pending, std::string key,
                    const agent::CalendarTimeCell& latest_turn,
                    std::chrono::system_clock::time_point now, std::string_view language) {
  const auto turn = latest_turn.latest();
  if (consent_confirms(pending, key, turn, now, language)) {
    pending.reset();
    return true;
  }
  pending = ConsentAsk{.key = std::move(key), .asked_at = now, .conversation = turn.conversation};
  return false;
}

}  // namespace zanvel::connections
