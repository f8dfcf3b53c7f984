// A second table of answers to a confirmation question, kept apart from the one the word tables
// were written against: it checks that the reading holds for turns it was not shaped by.
#pragma once

#include <vector>

#include "core/connections/consent_turns_for_tests.h"

namespace zanvel::connections::testing {

inline const std::vector<ConsentTurn> kHeldBackConsentTurns{
    // English
    {"Yep, send it.", "en", true},
    {"Sure thing", "en", true},
    {"Yes please, go ahead and book it", "en", true},
    {"OK \U0001F44D", "en", true},
    {"\u2705", "en-GB", true},
    {"YES!!!", "en", true},
    {"Yeah, just don't invite Tom", "en", true},
    {"Nope", "en", false},
    {"Hmm, let me think", "en", false},
    {"Yes \u2014 wait, which calendar?", "en", false},
    {"Could you read it back first?", "en", false},
    {"yes but hang on a sec", "en", false},
    {"No, no, no", "en", false},
    {"Definitely not", "en", false},
    {"Sure, why not?", "en", false},
    {"Maybe later", "en", false},
    {"Not right now, thanks", "en", false},
    {"You can't be serious", "en", false},
    // Spanish
    {"S\u00ed, m\u00e1ndalo", "es", true},
    {"Vale, perfecto", "es", true},
    {"Claro, pero sin copiar a Ana", "es", true},
    {"No, mejor ma\u00f1ana", "es", false},
    {"S\u00ed... bueno, espera", "es", false},
    {"Por supuesto que no", "es", false},
    {"\u00bfSeguro?", "es", false},
    // Portuguese
    {"Pode mandar", "pt-BR", true},
    {"Sim, por favor", "pt", true},
    {"Claro! Pode postar", "pt", true},
    {"N\u00e3o, ainda n\u00e3o", "pt", false},
    {"Agora n\u00e3o", "pt-BR", false},
    {"Sim, mas espera um pouco", "pt", false},
    // French
    {"Oui, vas-y", "fr", true},
    {"D\u2019accord, envoie", "fr", true},
    {"Non merci", "fr", false},
    {"Oui mais plus tard", "fr", false},
    {"Euh\u2026 je sais pas", "fr", false},
    // German
    {"Ja, passt", "de", true},
    {"Jo, mach mal", "de", true},
    {"Klar, schick es ab", "de", true},
    {"Nee, lass mal", "de", false},
    {"Ja, aber warte kurz", "de", false},
    {"Auf keinen Fall", "de", false},
    // Italian
    {"S\u00ec, grazie", "it", true},
    {"Va bene, procedi", "it", true},
    {"No, lascia stare", "it", false},
    {"S\u00ec, ma aspetta un attimo", "it", false},
    {"Perch\u00e9?", "it", false},
    // Dutch
    {"Ja hoor", "nl", true},
    {"Is goed, doe maar", "nl", true},
    {"Nee, laat maar", "nl", false},
    {"Ja, maar niet nu", "nl", false},
    // Russian
    {"\u0414\u0430, \u043e\u0442\u043f\u0440\u0430\u0432\u043b\u044f\u0439", "ru", true},
    {"\u0425\u043e\u0440\u043e\u0448\u043e, \u0434\u0430\u0432\u0430\u0439", "ru", true},
    {"\u041b\u0430\u0434\u043d\u043e, \u0442\u043e\u043b\u044c\u043a\u043e \u043d\u0435 \u043f\u0438\u0448\u0438 "
     "\u0418\u0432\u0430\u043d\u0443",
     "ru", true},
    {"\u041d\u0435\u0442, \u043d\u0435 \u043d\u0430\u0434\u043e", "ru", false},
    {"\u0414\u0430, \u043d\u043e \u043f\u043e\u0434\u043e\u0436\u0434\u0438", "ru", false},
    {"\u041d\u0443 \u043d\u0435 \u0437\u043d\u0430\u044e", "ru", false},
    // Turkish
    {"Evet, g\u00f6nder", "tr", true},
    {"Tamam, olur", "tr", true},
    {"Hay\u0131r, \u015fimdi de\u011fil", "tr", false},
    {"Evet ama bekle", "tr", false},
    {"Emin misin?", "tr", false},
    // Indonesian
    {"Iya, kirim saja", "id", true},
    {"Oke, silakan", "id", true},
    {"Jangan dulu", "id", false},
    {"Ya, tapi tunggu sebentar", "id", false},
    {"Tidak, terima kasih", "id", false},
    // Polish
    {"Tak, wy\u015blij", "pl", true},
    {"Jasne, \u015bmia\u0142o", "pl", true},
    {"Nie, dzi\u0119ki", "pl", false},
    {"Tak, ale poczekaj", "pl", false},
    {"Chyba nie", "pl", false},
    // Chinese
    {"\u597d\u7684\uff0c\u53d1\u5427", "zh", true},
    {"\u53ef\u4ee5\uff0c\u6ca1\u95ee\u9898", "zh-Hans", true},
    {"\u884c\uff0c\u4f46\u662f\u522b\u6284\u9001\u5c0f\u738b", "zh", true},
    {"\u4e0d\u7528\u4e86\uff0c\u8c22\u8c22", "zh", false},
    {"\u597d\uff0c\u7b49\u4e00\u4e0b\u518d\u53d1", "zh", false},
    {"\u771f\u7684\u5417\uff1f", "zh", false},
    // Japanese
    {"\u306f\u3044\u3001\u9001\u3063\u3066\u304f\u3060\u3055\u3044", "ja", true},
    {"\u3046\u3093\u3001\u3044\u3044\u3088", "ja", true},
    {"\u3044\u3044\u3048\u3001\u7d50\u69cb\u3067\u3059", "ja", false},
    {"\u306f\u3044\u3001\u3067\u3082\u3061\u3087\u3063\u3068\u5f85\u3063\u3066\u304f\u3060\u3055\u3044", "ja", false},
    {"\u672c\u5f53\u306b\uff1f", "ja", false},
    // Korean
    {"\ub124, \ubcf4\ub0b4 \uc8fc\uc138\uc694", "ko", true},
    {"\uc88b\uc544\uc694, \uc9c4\ud589\ud574 \uc8fc\uc138\uc694", "ko", true},
    {"\uc544\ub2c8\uc694, \uad1c\ucc2e\uc544\uc694", "ko", false},
    {"\ub124, \uc7a0\uae50\ub9cc\uc694", "ko", false},
    {"\uc815\ub9d0\uc694?", "ko", false},
    // Arabic
    {"\u0646\u0639\u0645\u060c \u0623\u0631\u0633\u0644\u0647", "ar", true},
    {"\u062d\u0633\u0646\u0627\u064b\u060c \u062a\u0641\u0636\u0644", "ar", true},
    {"\u0644\u0627\u060c \u0634\u0643\u0631\u0627\u064b", "ar", false},
    {"\u0646\u0639\u0645\u060c \u0644\u0643\u0646 \u0627\u0646\u062a\u0638\u0631 \u0642\u0644\u064a\u0644\u0627\u064b",
     "ar", false},
    {"\u0647\u0644 \u0623\u0646\u062a \u0645\u062a\u0623\u0643\u062f\u061f", "ar", false},
    // Hindi
    {"\u0939\u093e\u0901, \u092d\u0947\u091c \u0926\u094b", "hi", true},
    {"\u0920\u0940\u0915 \u0939\u0948, \u0915\u0930 \u0926\u094b", "hi", true},
    {"Haan, bhej do", "hi", true},
    {"\u0928\u0939\u0940\u0902, \u0930\u0939\u0928\u0947 \u0926\u094b", "hi", false},
    {"\u0939\u093e\u0901, \u0932\u0947\u0915\u093f\u0928 \u0905\u092d\u0940 \u0928\u0939\u0940\u0902", "hi", false},
    {"\u092a\u0915\u094d\u0915\u093e?", "hi", false},
    // A language without a table: English still answers
    {"Yes, go ahead", "sw", true},
};

}  // namespace zanvel::connections::testing
