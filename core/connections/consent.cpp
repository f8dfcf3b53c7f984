#include "core/connections/consent.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "core/connections/consent_words.h"
#include "core/files/unicode_text.h"
#include "core/json/utf8.h"

namespace zanvel::connections {
namespace {

// One word of a turn. In the scripts written without spaces every character is a word of its own,
// `joined` when the next character of its run follows it without a break.
struct Word {
  std::string text;
  bool joined = false;
  bool operator==(const Word& other) const { return text == other.text; }
};

using Words = std::vector<Word>;
using WordSpan = std::span<const Word>;

// Code points left out before reading: the dot above that folding "İ" leaves, the Arabic vowel
// marks and the tatweel (written or not at will), emoji skin tones.
bool is_dropped(UChar32 c) {
  return c == 0x0307 || c == 0x0640 || (c >= 0x064B && c <= 0x0652) || u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER);
}

// Typographic apostrophes and hyphens read as the plain ones; the dotless i as i.
UChar32 unified(UChar32 c) {
  switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x02BC:
      return '\'';
    case 0x2010:
      return '-';
    case 0x0131:
      return 'i';
    default:
      return c;
  }
}

// The text under NFKC case folding, which folds every letter and the full-width forms, with the
// changes above; empty when ICU cannot fold it, which then reads as no answer.
std::u32string folded(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) return {};
  const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString normal = fold->normalize(source, status);
  if (U_FAILURE(status)) return {};
  std::u32string out;
  for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
    const UChar32 c = normal.char32At(i);
    if (!is_dropped(c)) out += static_cast<char32_t>(unified(c));
  }
  return out;
}

enum class CharKind { Joiner, ClauseEnd, Space, OwnWord, Letter, Symbol };

bool is_unspaced_script(UChar32 c) {
  return uscript_hasScript(c, USCRIPT_HAN) || uscript_hasScript(c, USCRIPT_HIRAGANA) ||
         uscript_hasScript(c, USCRIPT_KATAKANA) || uscript_hasScript(c, USCRIPT_HANGUL);
}

CharKind kind_of(char32_t code_point) {
  const auto c = static_cast<UChar32>(code_point);
  if (c == '\'' || c == '-') return CharKind::Joiner;
  if (u_ispunct(c)) return CharKind::ClauseEnd;
  if (u_isUWhiteSpace(c)) return CharKind::Space;
  if (u_isUAlphabetic(c) && is_unspaced_script(c)) return CharKind::OwnWord;
  if (u_isUAlphabetic(c) || (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_N_MASK)) != 0) return CharKind::Letter;
  if ((U_GET_GC_MASK(c) & U_GC_S_MASK) != 0) return CharKind::Symbol;
  return CharKind::Space;
}

// Gathers the words of a folded text clause by clause; empty clauses are left out.
class ClauseBuilder {
 public:
  void add(std::u32string_view text, std::size_t at) {
    const char32_t c = text[at];
    const CharKind kind = kind_of(c);
    const bool own_run = kind == CharKind::OwnWord && previous_own_;
    previous_own_ = kind == CharKind::OwnWord;
    switch (kind) {
      case CharKind::Letter:
        json::append_utf8(word_, c);
        return;
      case CharKind::Joiner:
        return add_joiner(c, at + 1 < text.size() && kind_of(text[at + 1]) == CharKind::Letter);
      case CharKind::OwnWord:
      case CharKind::Symbol:
        return add_single(c, own_run);
      case CharKind::ClauseEnd:
        return end_clause();
      case CharKind::Space:
        return end_word();
    }
  }

  std::vector<Words> done() && {
    end_word();
    if (clauses_.back().empty()) clauses_.pop_back();
    return std::move(clauses_);
  }

 private:
  void end_word() {
    if (!word_.empty()) clauses_.back().push_back({std::move(word_)});
    word_.clear();
  }
  void end_clause() {
    end_word();
    if (!clauses_.back().empty()) clauses_.emplace_back();
  }
  // An apostrophe or hyphen between letters belongs to the word ("don't", "vas-y"); a hyphen
  // elsewhere ends the clause like a dash.
  void add_joiner(char32_t c, bool letter_follows) {
    if (!word_.empty() && letter_follows) {
      json::append_utf8(word_, c);
    } else if (c == '-') {
      end_clause();
    } else {
      end_word();
    }
  }
  void add_single(char32_t c, bool joins_previous) {
    end_word();
    if (joins_previous && !clauses_.back().empty()) clauses_.back().back().joined = true;
    std::string text;
    json::append_utf8(text, c);
    clauses_.back().push_back({std::move(text)});
  }

  std::vector<Words> clauses_{1};
  std::string word_;
  bool previous_own_ = false;
};

std::vector<Words> clauses_of(std::u32string_view text) {
  ClauseBuilder builder;
  for (std::size_t at = 0; at < text.size(); ++at) builder.add(text, at);
  return std::move(builder).done();
}

bool is_question_mark(char32_t c) {
  return c == '?' || c == 0x061F || c == 0x203D || c == 0x2E2E || c == 0x055E || c == 0x1367;
}

// What may follow a sentence's last mark: spaces, closing quotes and brackets, "!", emoji.
bool trails_last_mark(char32_t code_point) {
  const auto c = static_cast<UChar32>(code_point);
  return u_isUWhiteSpace(c) || c == '!' || c == '"' || c == '\'' ||
         (U_GET_GC_MASK(c) & (U_GC_PE_MASK | U_GC_PF_MASK | U_GC_S_MASK)) != 0;
}

bool ends_in_question_mark(std::u32string_view text) {
  const auto last = std::find_if_not(text.rbegin(), text.rend(), trails_last_mark);
  return last != text.rend() && is_question_mark(*last);
}

// A turn as read: its clauses and whether it ends in a question mark.
struct Turn {
  std::vector<Words> clauses;
  bool asks = false;
};

Turn read_turn(std::string_view text) {
  const std::u32string folded_text = folded(text);
  return {clauses_of(folded_text), ends_in_question_mark(folded_text)};
}

Words words_of(std::string_view phrase) {
  Words words;
  for (auto& clause : read_turn(phrase).clauses) std::ranges::move(clause, std::back_inserter(words));
  return words;
}

// The phrases of the language's table and of English, read into words.
struct Vocabulary {
  std::vector<Words> yes;
  std::vector<Words> no;
  std::vector<Words> take_back;
  std::vector<Words> fillers;
  std::vector<Words> question_endings;
};

void add_phrases(std::vector<Words>& to, const std::vector<std::string_view>& phrases) {
  for (const auto phrase : phrases) to.push_back(words_of(phrase));
}

void add_table(Vocabulary& vocabulary, const ConsentWords& table) {
  add_phrases(vocabulary.yes, table.yes);
  add_phrases(vocabulary.no, table.no);
  add_phrases(vocabulary.take_back, table.take_back);
  add_phrases(vocabulary.fillers, table.fillers);
  add_phrases(vocabulary.question_endings, table.question_endings);
}

std::vector<std::pair<std::string_view, Vocabulary>> read_vocabularies() {
  const auto& tables = consent_word_tables();
  std::vector<std::pair<std::string_view, Vocabulary>> vocabularies;
  for (const auto& table : tables) {
    Vocabulary vocabulary;
    add_table(vocabulary, tables.front());
    if (&table != &tables.front()) add_table(vocabulary, table);
    vocabularies.emplace_back(table.language, std::move(vocabulary));
  }
  return vocabularies;
}

std::string primary_subtag(std::string_view language) {
  if (language.empty()) return "en";
  return files::ascii_lower(language.substr(0, language.find_first_of("-_")));
}

// The vocabulary of the tag's language; English alone for a language without a table.
const Vocabulary* vocabulary_of(std::string_view language) {
  static const auto vocabularies = read_vocabularies();
  const auto found = std::ranges::find(vocabularies, primary_subtag(language),
                                       &std::pair<std::string_view, Vocabulary>::first);
  return found == vocabularies.end() ? nullptr : &found->second;
}

const Vocabulary& vocabulary_for(std::string_view language) {
  const Vocabulary* vocabulary = vocabulary_of(language);
  return vocabulary != nullptr ? *vocabulary : *vocabulary_of("en");
}

// The length of the longest phrase of `phrases` that starts at `at`; 0 when none does.
std::size_t phrase_at(WordSpan words, std::size_t at, const std::vector<Words>& phrases) {
  std::size_t longest = 0;
  for (const auto& phrase : phrases) {
    if (phrase.size() <= longest || at + phrase.size() > words.size()) continue;
    if (std::ranges::equal(phrase, words.subspan(at, phrase.size()))) longest = phrase.size();
  }
  return longest;
}

bool holds_phrase(WordSpan words, const std::vector<Words>& phrases) {
  for (std::size_t at = 0; at < words.size(); ++at) {
    if (phrase_at(words, at, phrases) > 0) return true;
  }
  return false;
}

bool ends_with_phrase(WordSpan words, const std::vector<Words>& phrases) {
  return std::ranges::any_of(phrases, [&](const Words& phrase) {
    return !phrase.empty() && phrase.size() <= words.size() && std::ranges::equal(phrase, words.last(phrase.size()));
  });
}

// The length of the yes the clause begins with; a lone character of a script written without
// spaces counts only standing alone ("好", not "好像").
std::size_t yes_at_start(WordSpan clause, const Vocabulary& vocabulary) {
  const std::size_t yes = phrase_at(clause, 0, vocabulary.yes);
  return yes == 1 && clause.front().joined ? 0 : yes;
}

// True when `words` is nothing but refusals ("no", "not yet", "of course not").
bool only_refusals(WordSpan words, const Vocabulary& vocabulary) {
  if (words.empty()) return false;
  for (std::size_t at = 0; at < words.size();) {
    const std::size_t refusal = phrase_at(words, at, vocabulary.no);
    if (refusal == 0 || phrase_at(words, at, vocabulary.yes) > refusal) return false;
    at += refusal;
  }
  return true;
}

Words without_fillers(WordSpan words, const Vocabulary& vocabulary) {
  Words kept;
  for (std::size_t at = 0; at < words.size();) {
    const std::size_t filler = phrase_at(words, at, vocabulary.fillers);
    if (filler == 0) kept.push_back(words[at]);
    at += std::max<std::size_t>(filler, 1);
  }
  return kept;
}

// Whether words after a yes take it back ("no wait", "but not now", "please don't"); a condition
// ("but don't email them") does not.
bool takes_back(WordSpan words, const Vocabulary& vocabulary) {
  return holds_phrase(words, vocabulary.take_back) || only_refusals(without_fillers(words, vocabulary), vocabulary);
}

bool taken_back(const std::vector<Words>& clauses, std::size_t yes, const Vocabulary& vocabulary) {
  if (takes_back(WordSpan(clauses.front()).subspan(yes), vocabulary)) return true;
  return std::any_of(clauses.begin() + 1, clauses.end(),
                     [&](const Words& clause) { return takes_back(clause, vocabulary); });
}

bool is_question(const Turn& turn, const Vocabulary& vocabulary) {
  return turn.asks || ends_with_phrase(turn.clauses.back(), vocabulary.question_endings);
}

// A turn that does not begin with a yes: No when it begins with a refusal or holds one standing
// alone ("hmm, no"), else Unclear.
ConsentAnswer without_yes(const std::vector<Words>& clauses, const Vocabulary& vocabulary) {
  if (phrase_at(clauses.front(), 0, vocabulary.no) > 0) return ConsentAnswer::No;
  const bool refused = std::ranges::any_of(clauses, [&](const Words& clause) {
    return only_refusals(without_fillers(clause, vocabulary), vocabulary);
  });
  return refused ? ConsentAnswer::No : ConsentAnswer::Unclear;
}

}  // namespace

ConsentAnswer read_consent(std::string_view words, std::string_view language) {
  const Vocabulary& vocabulary = vocabulary_for(language);
  const Turn turn = read_turn(words);
  if (turn.clauses.empty()) return ConsentAnswer::Unclear;
  const std::size_t yes = yes_at_start(turn.clauses.front(), vocabulary);
  if (yes == 0 || phrase_at(turn.clauses.front(), 0, vocabulary.no) >= yes) {
    return without_yes(turn.clauses, vocabulary);
  }
  if (is_question(turn, vocabulary)) return ConsentAnswer::Unclear;
  return taken_back(turn.clauses, yes, vocabulary) ? ConsentAnswer::No : ConsentAnswer::Yes;
}

std::string consent_question(std::string question, std::string_view language) {
  if (vocabulary_of(language) != nullptr) return question;
  return question + " Please answer with a plain \"yes\" or \"no\", in English.";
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
