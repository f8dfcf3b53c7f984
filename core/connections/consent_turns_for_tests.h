// Answers to a confirmation question in several languages, and whether each confirms: the table
// the gates that ask before acting are checked with.
#pragma once

#include <vector>

namespace zanvel::connections::testing {

struct ConsentTurn {
  const char* words;
  const char* language;
  bool confirms;
};

inline const std::vector<ConsentTurn> kConsentTurns{
    {"Sure, no problem.", "en", true},
    {"Yes, no worries", "en-US", true},
    {"Yes, move it, but don't email them", "en", true},
    {"Yes, but not to Sam", "en", true},
    {"No problem, go ahead", "en", true},
    {"Ja, bitte", "de", true},
    {"Oui", "fr", true},
    {"S\u00ed, claro, pero no les escribas", "es", true},
    {"Sim", "pt-BR", true},
    {"Yes", "ja", true},
    {"No, don't", "en", false},
    {"Wait, yes", "en", false},
    {"Cancel that. Yes, I mean it", "en", false},
    {"yes no wait", "en", false},
    {"Okay, never mind", "en", false},
    {"Nein, nicht verschieben", "de", false},
    {"Oui\u2026 non, attends", "fr", false},
    {"Stop", "it", false},
    {"Ja, bitte", "en", false},
    {"what time is it", "en", false},
    {"", "en", false},
};

}  // namespace zanvel::connections::testing
