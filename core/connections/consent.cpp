#include "core/connections/consent.h"

#include <algorithm>
#include <iterator>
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
       {"yes", "yeah", "yep", "yup", "sure", "ok", "okay", "go ahead", "do it", "please do", "no problem",
        "no worries"},
       {"no", "nope", "not", "not yet", "do not", "don't", "dont", "cancel", "stop", "wait", "hold on", "never",
        "never mind"}},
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

using Words = std::vector<std::string>;

bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         c == '\'' || c == '-';
}

bool ends_clause(char c) { return c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?'; }

// Marks ASCII text with '\n' where a clause ends: the typographic apostrophe counts as the plain
// one, the other general punctuation marks and the Latin-1 ones (¡ ¿ « » and the like) end a
// clause, and letters are lower-cased.
std::string plain_text(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "\xE2\x80\x99") {
      plain += '\'';
      i += 2;
      continue;
    }
    if (i + 2 < text.size() && text[i] == '\xE2' && (text[i + 1] == '\x80' || text[i + 1] == '\x81')) {
      plain += '\n';
      i += 2;
      continue;
    }
    if (i + 1 < text.size() && text[i] == '\xC2' && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) <= 0xBF) {
      plain += '\n';
      i += 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (ends_clause(static_cast<char>(c))) {
      plain += '\n';
    } else {
      plain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
  }
  return plain;
}

// The lower-cased words of each clause, in order; empty clauses are left out.
std::vector<Words> clauses_of(std::string_view text) {
  std::vector<Words> clauses(1);
  std::string word;
  const auto flush = [&] {
    while (!word.empty() && (word.front() == '\'' || word.front() == '-')) word.erase(word.begin());
    while (!word.empty() && (word.back() == '\'' || word.back() == '-')) word.pop_back();
    if (!word.empty()) clauses.back().push_back(word);
    word.clear();
  };
  for (const char c : plain_text(text)) {
    if (is_word_byte(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    flush();
    if (c == '\n' && !clauses.back().empty()) clauses.emplace_back();
  }
  flush();
  if (clauses.back().empty()) clauses.pop_back();
  return clauses;
}

Words words_of(std::string_view text) {
  Words words;
  for (auto& clause : clauses_of(text)) std::ranges::move(clause, std::back_inserter(words));
  return words;
}

// The yes and refusal phrases of the language's table and of English, split into words.
struct Vocabulary {
  std::vector<Words> yes;
  std::vector<Words> no;
};

void add_table(Vocabulary& vocabulary, const ConsentTable& table) {
  for (const auto phrase : table.yes) vocabulary.yes.push_back(words_of(phrase));
  for (const auto phrase : table.no) vocabulary.no.push_back(words_of(phrase));
}

Vocabulary vocabulary_for(std::string_view tag) {
  const auto& tables = consent_tables();
  Vocabulary vocabulary;
  add_table(vocabulary, tables.front());
  const auto table = std::ranges::find(tables, tag, &ConsentTable::language);
  if (table != tables.end() && table != tables.begin()) add_table(vocabulary, *table);
  return vocabulary;
}

// The length of the longest phrase of `phrases` that starts at `at`; 0 when none does.
std::size_t phrase_at(std::span<const std::string> words, std::size_t at, const std::vector<Words>& phrases) {
  std::size_t longest = 0;
  for (const auto& phrase : phrases) {
    if (phrase.size() <= longest || at + phrase.size() > words.size()) continue;
    if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(at))) {
      longest = phrase.size();
    }
  }
  return longest;
}

// True when `words` is nothing but refusals ("no, wait", "don't").
bool only_refusals(std::span<const std::string> words, const Vocabulary& vocabulary) {
  if (words.empty()) return false;
  for (std::size_t at = 0; at < words.size();) {
    if (phrase_at(words, at, vocabulary.yes) > 0) return false;
    const auto refusal = phrase_at(words, at, vocabulary.no);
    if (refusal == 0) return false;
    at += refusal;
  }
  return true;
}

// Reads one clause: whether a yes is in it, and whether a yes in it is taken back by the bare
// refusal that follows it ("yes no wait").
struct ClauseReading {
  bool yes = false;
  bool taken_back = false;
};

ClauseReading read_clause(std::span<const std::string> words, const Vocabulary& vocabulary) {
  ClauseReading reading;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const auto yes = phrase_at(words, at, vocabulary.yes);
    if (yes == 0) continue;
    reading.yes = true;
    reading.taken_back = only_refusals(words.subspan(at + yes), vocabulary);
    at += yes - 1;
  }
  return reading;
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
  const auto vocabulary = vocabulary_for(primary_subtag(language));
  const auto clauses = clauses_of(words);
  if (clauses.empty()) return ConsentAnswer::Unclear;
  const auto& first = clauses.front();
  if (phrase_at(first, 0, vocabulary.no) > phrase_at(first, 0, vocabulary.yes)) return ConsentAnswer::No;
  bool yes = false;
  for (const auto& clause : clauses) {
    const auto reading = read_clause(clause, vocabulary);
    if (reading.taken_back || only_refusals(clause, vocabulary)) return ConsentAnswer::No;
    yes = yes || reading.yes;
  }
  return yes ? ConsentAnswer::Yes : ConsentAnswer::Unclear;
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
