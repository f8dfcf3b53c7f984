// Answers to a confirmation question in the live model's languages, and whether each confirms:
// the table the gates that ask before acting are checked with.
#pragma once

#include <vector>

namespace zanvel::connections::testing {

struct ConsentTurn {
  const char* words;
  const char* language;
  bool confirms;
};

inline const std::vector<ConsentTurn> kConsentTurns{
    // English: a yes only at the start, never in a question, never taken back or put off
    {"Sure, no problem.", "en", true},
    {"Yes, no worries", "en-US", true},
    {"Yes, move it, but don't email them", "en", true},
    {"Yes, but not to Sam", "en", true},
    {"No problem, go ahead", "en", true},
    {"No worries", "en", true},
    {"👍", "en", true},
    {"✅", "en", true},
    {"👌", "en", true},
    {"👍🏽", "en", true},
    {"Absolutely", "en", true},
    {"Go for it", "en", true},
    {"YES", "en", true},
    {"Okay.", "en", true},
    {"No, don't", "en", false},
    {"Wait, yes", "en", false},
    {"Cancel that. Yes, I mean it", "en", false},
    {"yes no wait", "en", false},
    {"Okay, never mind", "en", false},
    {"I'm not sure", "en", false},
    {"Are you sure?", "en", false},
    {"That's not ok", "en", false},
    {"I said no, okay?", "en", false},
    {"I never said yes", "en", false},
    {"Yes. Actually no.", "en", false},
    {"yes please don't", "en", false},
    {"Yes and no", "en", false},
    {"Okay, but wait", "en", false},
    {"Sure, just not now", "en", false},
    {"yeah nah", "en", false},
    {"Of course not", "en", false},
    {"Absolutely not", "en", false},
    {"Yes, not yet", "en", false},
    {"Sure, later", "en", false},
    {"Yes, hold on", "en", false},
    {"Yes? 👍", "en", false},
    {"👎", "en", false},
    {"what time is it", "en", false},
    {"", "en", false},
    // Spanish
    {"Sí, claro, pero no les escribas", "es", true},
    {"Si", "es", true},
    {"SÍ", "es", true},
    {"No hay problema", "es", true},
    {"¡Vale!", "es", true},
    {"Claro que no", "es", false},
    {"¿Sí?", "es", false},
    {"Sí, pero ahora no", "es", false},
    // Portuguese
    {"Sim", "pt-BR", true},
    {"Sem problema", "pt", true},
    {"Claro que não", "pt-BR", false},
    {"Sim, espera", "pt", false},
    // Chinese
    {"好的", "zh", true},
    {"好。", "zh-Hans", true},
    {"没问题", "zh", true},
    {"是的，但是不要发邮件给他们", "zh", true},
    {"不要", "zh", false},
    {"好像不对", "zh", false},
    {"可以吗", "zh", false},
    {"好的，等一下", "zh", false},
    {"好的，不", "zh", false},
    // Arabic
    {"نعم", "ar", true},
    {"لا بأس", "ar", true},
    {"نعم، لكن لا ترسل لسامي", "ar", true},
    {"لا", "ar", false},
    {"نعم، ليس الآن", "ar", false},
    {"نعم؟", "ar", false},
    // Hindi
    {"हाँ", "hi", true},
    {"जी हां, भेज दो", "hi", true},
    {"हाँ, लेकिन सैम को मत भेजो", "hi", true},
    {"नहीं", "hi", false},
    {"हाँ, बाद में", "hi", false},
    {"बिल्कुल नहीं", "hi", false},
    // French
    {"Oui", "fr", true},
    {"Bien sûr", "fr", true},
    {"Pas de problème", "fr", true},
    {"D'accord, mais pas à Sam", "fr", true},
    {"Oui… non, attends", "fr", false},
    {"Bien sûr que non", "fr", false},
    {"Oui, pas maintenant", "fr-CA", false},
    // German
    {"Ja, bitte", "de", true},
    {"Kein Problem", "de", true},
    {"Gern", "de", true},
    {"JA, GERNE", "de-AT", true},
    {"Nein, nicht verschieben", "de", false},
    {"Ja, aber noch nicht", "de", false},
    {"Natürlich nicht", "de", false},
    {"Ja, bitte", "en", false},
    // Russian
    {"Да", "ru", true},
    {"ДА, КОНЕЧНО", "ru", true},
    {"Да, но не Ивану", "ru", true},
    {"Да нет", "ru", false},
    {"Конечно нет", "ru", false},
    {"Да, но не сейчас", "ru", false},
    // Italian
    {"Si", "it", true},
    {"Nessun problema", "it", true},
    {"Certo che no", "it", false},
    {"Sì, anzi no", "it", false},
    {"Stop", "it", false},
    // Dutch
    {"Geen probleem", "nl", true},
    {"Ja, maar niet naar Sam", "nl", true},
    {"Nee", "nl", false},
    {"Ja, wacht even", "nl", false},
    // Turkish
    {"Evet", "tr", true},
    {"EVET, SORUN DEĞİL", "tr", true},
    {"HAYIR", "tr", false},
    {"Evet, daha sonra", "tr", false},
    // Indonesian
    {"Ya", "id", true},
    {"Tidak masalah", "id", true},
    {"Tidak", "id", false},
    {"Ya, nanti", "id", false},
    // Korean
    {"네", "ko", true},
    {"네, 알겠습니다", "ko", true},
    {"아니요", "ko", false},
    {"네, 하지만 이메일은 보내지 마세요", "ko", true},
    {"네, 나중에", "ko", false},
    {"예약 취소", "ko", false},
    // Japanese
    {"はい", "ja", true},
    {"はい、お願いします", "ja", true},
    {"はい、でもメールは送らないで", "ja", true},
    {"いいえ", "ja", false},
    {"いいですか", "ja", false},
    {"ええと", "ja", false},
    {"Yes", "ja", true},
    // Polish
    {"Tak", "pl", true},
    {"No pewnie", "pl", true},
    {"Nie", "pl", false},
    {"Oczywiście, że nie", "pl", false},
    // A language without a table: English answers only
    {"Yes", "sv", true},
    {"Ja", "sv", false},
};

}  // namespace zanvel::connections::testing
