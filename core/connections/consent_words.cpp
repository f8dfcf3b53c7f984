#include "core/connections/consent_words.h"

namespace zanvel::connections {
namespace {

ConsentWords english() {
  return {.language = "en",
          .yes = {"yes", "yeah", "yea", "yep", "yup", "sure", "ok", "okay", "okey", "alright", "all right", "fine",
                  "absolutely", "definitely", "certainly", "of course", "for sure", "by all means", "indeed",
                  "correct", "affirmative", "confirmed", "approved", "go ahead", "go for it", "go on", "do it",
                  "please do", "yes please", "send it", "post it", "book it", "sounds good", "looks good",
                  "that's fine", "that works", "perfect", "no problem", "no prob", "no worries", "not a problem",
                  "👍", "✅", "👌", "✔"},
          .no = {"no", "nope", "nah", "not", "don't", "dont", "do not", "never", "cancel", "stop", "abort", "wait",
                 "hold on", "hang on", "never mind", "nevermind", "later", "not now", "not yet", "no way",
                 "no thanks", "no thank you", "of course not", "absolutely not", "definitely not", "certainly not",
                 "not at all", "maybe", "negative", "👎", "❌", "✖", "🚫", "✋", "🛑", "⛔"},
          .take_back = {"wait", "hold on", "hang on", "hold off", "not now", "not yet", "not right now", "not today",
                        "later", "nah", "nope", "never mind", "nevermind", "cancel", "stop", "abort", "scratch that",
                        "on second thought", "forget it", "changed my mind", "not sure", "unsure", "maybe",
                        "i don't know", "dunno", "no thanks", "no thank you", "i don't", "i do not", "i'm not",
                        "i am not", "i won't", "i will not", "let me think", "one sec", "a sec", "one moment",
                        "just a moment", "just a minute", "🤔", "👎", "❌", "🛑"},
          .fillers = {"but", "and", "please", "just", "actually", "oh", "well", "so", "then", "um", "uh", "er", "hmm",
                      "though", "i mean", "really"}};
}

ConsentWords spanish() {
  return {.language = "es",
          .yes = {"sí", "si", "sip", "vale", "claro", "claro que sí", "ok", "okey", "dale", "adelante",
                  "por supuesto", "desde luego", "de acuerdo", "perfecto", "bueno", "está bien", "esta bien",
                  "venga", "hazlo", "mándalo", "envíalo", "publícalo", "sin problema", "sin problemas",
                  "no hay problema", "no hay problemas", "ningún problema", "con gusto", "seguro", "exacto",
                  "correcto", "cómo no", "como no"},
          .no = {"no", "nop", "nunca", "jamás", "cancela", "cancelar", "cancélalo", "espera", "espérate", "para",
                 "detente", "claro que no", "por supuesto que no", "para nada", "de ninguna manera", "ni hablar",
                 "todavía no", "aún no", "ahora no", "mejor no", "luego", "después", "tampoco", "no gracias"},
          .take_back = {"espera", "espérate", "un momento", "un segundo", "todavía no", "aún no", "ahora no",
                        "más tarde", "mejor no", "cancela", "cancelar", "déjalo", "olvídalo", "no sé", "quizás",
                        "quizá", "tal vez", "pensándolo bien", "no gracias"},
          .fillers = {"pero", "y", "por favor", "pues", "entonces", "bueno", "eh", "en realidad"}};
}

ConsentWords portuguese() {
  return {.language = "pt",
          .yes = {"sim", "claro", "claro que sim", "pode", "pode sim", "ok", "okay", "tá", "tá bom", "tá bem",
                  "tá certo", "está bem", "beleza", "certo", "com certeza", "manda", "manda ver", "vai",
                  "vai em frente", "sem problema", "sem problemas", "tudo bem", "tudo certo", "de acordo",
                  "perfeito", "isso", "isso mesmo", "fechado", "bora", "com prazer", "faça", "faz", "exato",
                  "positivo", "óbvio", "obviamente"},
          .no = {"não", "nao", "nunca", "jamais", "cancela", "cancelar", "espera", "espere", "pare", "para",
                 "claro que não", "claro que nao", "de jeito nenhum", "nem pensar", "ainda não", "agora não",
                 "melhor não", "depois", "não obrigado", "não obrigada", "negativo"},
          .take_back = {"espera", "espere", "peraí", "pera", "um momento", "um segundo", "agora não", "ainda não",
                        "mais tarde", "cancela", "cancelar", "melhor não", "não sei", "talvez", "deixa pra lá",
                        "esquece", "pensando bem", "não obrigado", "não obrigada"},
          .fillers = {"mas", "e", "por favor", "então", "bom", "na verdade", "só"}};
}

ConsentWords chinese() {
  return {.language = "zh",
          .yes = {"好", "好的", "好啊", "好吧", "好呀", "好嘞", "好滴", "行", "行啊", "可以", "可以的", "是", "是的", "对",
                  "對", "对的", "對的", "嗯", "嗯嗯", "没问题", "沒問題", "当然", "當然", "当然可以", "當然可以", "同意",
                  "确定", "確定", "发吧", "發吧", "去吧", "收到", "没错", "沒錯"},
          .no = {"不", "不要", "不用", "不行", "不好", "不对", "不對", "不是", "不可以", "别", "別", "没", "沒", "否",
                 "等等", "等一下", "稍等", "取消", "算了", "先别", "先別", "先不要", "还没", "還沒", "还不", "還不",
                 "以后", "以後", "待会", "待會", "等会", "等會", "当然不", "當然不", "不知道", "不确定", "不確定"},
          .take_back = {"等等", "等一下", "等一等", "稍等", "先别", "先別", "先不要", "还没", "還沒", "以后再",
                        "以後再", "待会", "待會", "等会", "等會", "算了", "取消", "不确定", "不確定", "不知道",
                        "再说", "再說", "还是不要", "還是不要", "不用了", "改天"},
          .fillers = {"但是", "不过", "不過", "可是", "但", "请", "請", "就", "吧", "啊", "呀", "了", "哦"},
          .question_endings = {"吗", "嗎"}};
}

ConsentWords arabic() {
  return {.language = "ar",
          .yes = {"نعم", "أجل", "اجل", "ايوه", "أيوه", "ايوا", "أيوا", "حسنا", "طيب", "تمام", "موافق", "موافقة",
                  "أكيد", "اكيد", "بالتأكيد", "بالتاكيد", "بالطبع", "طبعا", "لا بأس", "لا مشكلة", "ماشي", "تفضل",
                  "تفضلي", "نفذ", "أرسل", "ارسل", "أرسله", "ارسله", "بكل سرور", "يلا", "اوكي", "أوكي", "صح"},
          .no = {"لا", "لأ", "كلا", "انتظر", "انتظري", "مهلا", "توقف", "ألغ", "الغ", "ألغي", "الغي", "إلغاء", "الغاء",
                 "ليس الآن", "ليس الان", "ليس بعد", "لاحقا", "بعدين", "بالطبع لا", "طبعا لا", "أكيد لا", "اكيد لا",
                 "أبدا", "ابدا", "ربما"},
          .take_back = {"انتظر", "انتظري", "مهلا", "لحظة", "دقيقة", "توقف", "ألغ", "الغ", "إلغاء", "الغاء",
                        "ليس الآن", "ليس الان", "ليس بعد", "لاحقا", "بعدين", "لا أعرف", "لا اعرف", "ربما",
                        "لست متأكدا", "لست متأكد", "لا شكرا"},
          .fillers = {"لكن", "ولكن", "و", "من فضلك", "فقط", "بس", "يعني"}};
}

ConsentWords hindi() {
  return {.language = "hi",
          .yes = {"हाँ", "हां", "जी", "जी हाँ", "जी हां", "हाँ जी", "हां जी", "ठीक है", "ठीक", "बिलकुल", "बिल्कुल",
                  "ज़रूर", "जरूर", "अवश्य", "चलो", "कर दो", "कर दीजिए", "भेज दो", "भेज दीजिए", "कोई बात नहीं",
                  "कोई दिक्कत नहीं", "कोई समस्या नहीं", "सही है", "ओके", "haan", "haa", "han", "haan ji", "ji",
                  "ji haan", "theek hai", "thik hai", "theek", "thik", "bilkul", "zaroor", "zarur", "jaroor", "chalo",
                  "kar do", "bhej do", "koi baat nahi", "sahi hai"},
          .no = {"नहीं", "नही", "ना", "मत", "मत करो", "रुको", "रुकिए", "रुक", "अभी नहीं", "बाद में", "बिलकुल नहीं",
                 "बिल्कुल नहीं", "कभी नहीं", "जी नहीं", "रद्द", "रद्द करो", "कैंसल", "रहने दो", "रहने दीजिए",
                 "पता नहीं", "शायद", "nahi", "nahin", "nai", "na", "mat", "ruko", "abhi nahi", "baad mein",
                 "bilkul nahi", "ji nahi", "rehne do", "pata nahi", "shayad"},
          .take_back = {"रुको", "रुकिए", "एक मिनट", "अभी नहीं", "बाद में", "रद्द", "कैंसल", "रहने दो", "पता नहीं",
                        "नहीं पता", "शायद", "ruko", "ek minute", "abhi nahi", "baad mein", "rehne do", "pata nahi",
                        "shayad"},
          .fillers = {"लेकिन", "पर", "और", "बस", "कृपया", "प्लीज़", "प्लीज", "lekin", "par", "aur", "bas"}};
}

ConsentWords french() {
  return {.language = "fr",
          .yes = {"oui", "ouais", "ouaip", "d'accord", "dac", "ok", "okay", "vas-y", "allez-y", "bien sûr",
                  "bien sur", "carrément", "absolument", "volontiers", "évidemment", "certainement", "bien entendu",
                  "entendu", "c'est bon", "ça marche", "ca marche", "ça me va", "parfait", "pas de problème",
                  "pas de probleme", "pas de souci", "pas de soucis", "sans problème", "sans souci", "tout à fait",
                  "exactement", "exact", "fais-le", "envoie", "envoie-le"},
          .no = {"non", "nan", "pas", "ne", "jamais", "pas maintenant", "pas encore", "pas du tout", "annule",
                 "annuler", "stop", "arrête", "arrete", "attends", "attendez", "bien sûr que non", "bien sur que non",
                 "absolument pas", "certainement pas", "évidemment pas", "surtout pas", "sûrement pas", "non merci",
                 "laisse tomber", "plus tard", "peut-être"},
          .take_back = {"attends", "attendez", "une seconde", "un instant", "un moment", "pas maintenant",
                        "pas encore", "plus tard", "tout à l'heure", "annule", "annuler", "arrête", "finalement non",
                        "en fait non", "laisse tomber", "je ne sais pas", "je sais pas", "peut-être", "non merci",
                        "pas sûr", "pas sur", "j'hésite"},
          .fillers = {"mais", "et", "s'il te plaît", "s'il vous plaît", "stp", "svp", "en fait", "finalement", "euh",
                      "bon", "alors", "donc"}};
}

ConsentWords german() {
  return {.language = "de",
          .yes = {"ja", "jap", "jo", "jawohl", "klar", "na klar", "sicher", "okay", "ok", "gern", "gerne", "ja gerne",
                  "ja bitte", "mach das", "mach es", "mach ruhig", "mach mal", "los", "leg los", "nur zu",
                  "in ordnung", "alles klar", "passt", "genau", "einverstanden", "kein problem", "keine sorge",
                  "natürlich", "selbstverständlich", "auf jeden fall", "absolut", "richtig", "gut", "sehr gut",
                  "schick es", "schick es ab"},
          .no = {"nein", "nee", "nö", "ne", "nicht", "nicht jetzt", "noch nicht", "stopp", "stop", "halt",
                 "abbrechen", "warte", "warten", "moment", "lieber nicht", "auf keinen fall", "natürlich nicht",
                 "sicher nicht", "gar nicht", "keinesfalls", "niemals", "nie", "kein", "keine", "bloß nicht",
                 "vergiss es", "lass mal", "lass es", "später", "vielleicht"},
          .take_back = {"warte", "warten", "wart mal", "moment", "sekunde", "augenblick", "halt", "stopp",
                        "nicht jetzt", "noch nicht", "später", "doch nicht", "lieber nicht", "vergiss es", "lass mal",
                        "abbrechen", "weiß nicht", "keine ahnung", "vielleicht", "eigentlich nicht", "nein danke",
                        "nicht sicher"},
          .fillers = {"aber", "und", "bitte", "doch", "also", "eigentlich", "nur", "äh", "ähm", "dann"}};
}

ConsentWords russian() {
  return {.language = "ru",
          .yes = {"да", "ага", "угу", "конечно", "хорошо", "ладно", "давай", "давайте", "окей", "ок", "договорились",
                  "без проблем", "разумеется", "верно", "именно", "согласен", "согласна", "вперёд", "вперед",
                  "делай", "отправляй", "публикуй", "точно", "безусловно", "отлично", "пойдёт", "пойдет", "можно",
                  "валяй"},
          .no = {"нет", "не", "неа", "не надо", "не нужно", "не сейчас", "пока нет", "ещё нет", "еще нет", "стоп",
                 "стой", "отмена", "отмени", "отменить", "подожди", "подождите", "погоди", "постой", "конечно нет",
                 "конечно не", "ни в коем случае", "никогда", "нельзя", "потом", "позже", "нет спасибо"},
          .take_back = {"подожди", "подождите", "погоди", "постой", "стоп", "стой", "отмена", "отмени", "не сейчас",
                        "пока нет", "ещё нет", "еще нет", "позже", "потом", "не знаю", "может быть", "наверное",
                        "хотя нет", "лучше не", "передумал", "передумала", "не уверен", "не уверена", "секунду",
                        "минутку", "нет спасибо"},
          .fillers = {"но", "и", "а", "пожалуйста", "только", "хотя", "ну", "вообще-то", "же", "просто"}};
}

ConsentWords italian() {
  return {.language = "it",
          .yes = {"sì", "si", "certo", "certamente", "certo che sì", "certo che si", "ok", "okay", "va bene", "vabbè",
                  "vabbene", "vai", "vai pure", "procedi", "fallo", "fai pure", "d'accordo", "perfetto", "esatto",
                  "assolutamente", "assolutamente sì", "volentieri", "nessun problema", "senza problemi", "ovvio",
                  "ovviamente", "sicuro", "sicuramente", "come no", "naturalmente", "mandalo", "invia"},
          .no = {"no", "non", "mai", "annulla", "aspetta", "ferma", "fermati", "stop", "certo che no",
                 "assolutamente no", "assolutamente non", "per niente", "neanche per sogno", "nemmeno per sogno",
                 "non ora", "non adesso", "non ancora", "meglio di no", "macché", "no grazie", "dopo", "più tardi",
                 "lascia stare", "lascia perdere", "forse"},
          .take_back = {"aspetta", "aspetti", "un attimo", "un momento", "un secondo", "non ora", "non adesso",
                        "non ancora", "più tardi", "annulla", "ferma", "fermati", "lascia perdere", "lascia stare",
                        "meglio di no", "non so", "forse", "anzi", "ripensandoci", "no grazie", "non sono sicuro",
                        "non sono sicura"},
          .fillers = {"ma", "e", "però", "per favore", "allora", "beh", "ecco", "solo", "pure"}};
}

ConsentWords dutch() {
  return {.language = "nl",
          .yes = {"ja", "jazeker", "jawel", "ja hoor", "prima", "ok", "oké", "okee", "doe maar", "doe het",
                  "ga je gang", "ga door", "ga maar", "zeker", "natuurlijk", "tuurlijk", "goed", "is goed", "akkoord",
                  "graag", "ja graag", "geen probleem", "geen punt", "geen zorgen", "klopt", "absoluut", "uiteraard",
                  "top", "helemaal goed", "in orde", "stuur maar", "verstuur maar"},
          .no = {"nee", "neen", "niet", "nooit", "geen", "nog niet", "niet nu", "stop", "annuleer", "wacht",
                 "natuurlijk niet", "zeker niet", "absoluut niet", "liever niet", "nee hoor", "welnee", "laat maar",
                 "nee dank je", "nee bedankt", "straks", "later", "misschien"},
          .take_back = {"wacht", "wacht even", "momentje", "moment", "niet nu", "nog niet", "straks", "later",
                        "annuleer", "toch niet", "liever niet", "laat maar", "weet niet", "weet ik niet", "misschien",
                        "nee dank je", "nee bedankt", "geen idee"},
          .fillers = {"maar", "en", "alsjeblieft", "alstublieft", "eigenlijk", "toch", "dan", "nou", "even", "hoor"}};
}

ConsentWords turkish() {
  return {.language = "tr",
          .yes = {"evet", "tamam", "tamamdır", "olur", "peki", "tabii", "tabi", "tabii ki", "tabiki", "elbette",
                  "kesinlikle", "aynen", "hay hay", "sorun değil", "sorun yok", "problem yok", "yap", "gönder",
                  "paylaş", "devam", "devam et", "anlaştık", "uygun", "evet lütfen", "doğru", "harika", "süper"},
          .no = {"hayır", "yok", "olmaz", "dur", "bekle", "iptal", "vazgeç", "vazgeçtim", "tabii ki hayır",
                 "tabii ki olmaz", "tabi ki hayır", "kesinlikle hayır", "kesinlikle olmaz", "asla", "şimdi değil",
                 "henüz değil", "yapma", "gönderme", "istemiyorum", "sonra", "daha sonra", "belki",
                 "hayır teşekkürler"},
          .take_back = {"dur", "bekle", "bir dakika", "bir saniye", "iptal", "vazgeç", "vazgeçtim", "şimdi değil",
                        "henüz değil", "daha sonra", "bilmiyorum", "belki", "emin değilim", "yapma",
                        "hayır teşekkürler"},
          .fillers = {"ama", "ve", "lütfen", "ancak", "sadece", "aslında", "yani", "fakat"}};
}

ConsentWords indonesian() {
  return {.language = "id",
          .yes = {"ya", "iya", "yoi", "boleh", "oke", "ok", "okay", "baik", "baiklah", "silakan", "silahkan", "tentu",
                  "tentu saja", "tentu boleh", "setuju", "betul", "benar", "siap", "sip", "tidak masalah",
                  "nggak masalah", "gak masalah", "ga masalah", "tak masalah", "lanjut", "lanjutkan", "kirim",
                  "kirim saja", "kirimkan", "ayo"},
          .no = {"tidak", "tak", "nggak", "enggak", "gak", "ga", "ndak", "bukan", "jangan", "jangan dulu", "tunggu",
                 "batal", "batalkan", "stop", "berhenti", "nanti", "nanti saja", "belum", "tentu tidak",
                 "tentu saja tidak", "sama sekali tidak", "tidak usah", "nggak usah", "gak usah", "tidak jadi",
                 "nggak jadi", "mungkin"},
          .take_back = {"tunggu", "sebentar", "batal", "batalkan", "nanti", "belum", "jangan dulu", "tidak jadi",
                        "nggak jadi", "gak jadi", "ga jadi", "tidak usah", "nggak usah", "gak usah", "tidak tahu",
                        "nggak tahu", "gak tahu", "mungkin", "kurang yakin", "tidak yakin", "ragu"},
          .fillers = {"tapi", "dan", "tolong", "saja", "aja", "sih", "deh", "dong", "kok", "eh"}};
}

ConsentWords korean() {
  return {.language = "ko",
          .yes = {"네", "네네", "예", "응", "응응", "그래", "그래요", "그럼", "그럼요", "좋아", "좋아요", "좋습니다",
                  "알겠어", "알겠어요", "알겠습니다", "알았어", "알았어요", "물론", "물론이죠", "물론입니다",
                  "당연하죠", "당연하지", "당연히", "부탁해", "부탁해요", "부탁합니다", "해 주세요", "해줘", "오케이",
                  "그렇게 해", "진행해", "보내", "올려", "문제없어", "문제 없어요", "맞아", "맞아요", "맞습니다"},
          .no = {"아니", "아니요", "아니오", "아뇨", "안 돼", "안 해", "싫어", "잠깐", "잠깐만", "기다려", "취소",
                 "하지 마", "보내지 마", "올리지 마", "나중에", "아직", "그만", "됐어", "물론 아니", "당연히 안",
                 "당연히 아니", "글쎄", "모르겠", "별로"},
          .take_back = {"잠깐", "기다려", "취소", "나중에", "아직", "하지 마", "그만", "모르겠", "글쎄"},
          .fillers = {"근데", "그런데", "하지만", "그렇지만", "그리고", "다만", "요", "제발", "그냥", "음"}};
}

ConsentWords japanese() {
  return {.language = "ja",
          .yes = {"はい", "ええ", "うん", "オーケー", "オッケー", "おっけー", "了解", "りょうかい", "承知",
                  "かしこまりました", "わかりました", "分かりました", "わかった", "分かった", "お願いします",
                  "おねがいします", "お願い", "どうぞ", "もちろん", "勿論", "いいよ", "いいですよ", "いいね", "ぜひ",
                  "是非", "そうして", "進めて", "送って", "投稿して", "やって", "構いません", "かまいません",
                  "問題ない", "問題ありません"},
          .no = {"いいえ", "いえ", "いや", "嫌", "だめ", "ダメ", "駄目", "待って", "まって", "ちょっと", "やめて",
                 "止めて", "中止", "キャンセル", "結構です", "けっこうです", "まだ", "後で", "あとで", "ううん", "違う",
                 "ちがう", "ええと", "えっと", "えーと", "うーん", "うんざり", "もちろんだめ", "もちろんダメ",
                 "とんでもない"},
          .take_back = {"待って", "まって", "ちょっと待", "やっぱり", "やっぱ", "やめ", "キャンセル", "中止", "後で",
                        "あとで", "まだ", "わからない", "分からない", "わかんない", "結構です", "けっこうです",
                        "いいえ", "しないで"},
          .fillers = {"でも", "けど", "だけど", "ただ", "です", "ね", "よ", "ください", "下さい", "あの"},
          .question_endings = {"か"}};
}

ConsentWords polish() {
  return {.language = "pl",
          .yes = {"tak", "no tak", "tak jest", "jasne", "no jasne", "pewnie", "no pewnie", "dobrze", "dobra", "ok",
                  "okej", "oczywiście", "zgoda", "śmiało", "bez problemu", "jak najbardziej", "tak proszę",
                  "zrób to", "wyślij", "działaj", "w porządku", "na pewno", "super", "świetnie"},
          .no = {"nie", "nie teraz", "jeszcze nie", "czekaj", "poczekaj", "zaczekaj", "stop", "anuluj", "przestań",
                 "oczywiście że nie", "na pewno nie", "absolutnie nie", "w żadnym wypadku", "nigdy", "wstrzymaj",
                 "później", "potem", "może"},
          .take_back = {"czekaj", "poczekaj", "zaczekaj", "chwila", "chwileczkę", "moment", "nie teraz", "jeszcze nie",
                        "później", "anuluj", "wstrzymaj", "nie wiem", "jednak nie", "daj spokój", "nie jestem pewien",
                        "nie jestem pewna", "nie dzięki", "przestań"},
          .fillers = {"ale", "i", "a", "proszę", "tylko", "jednak", "właściwie", "że", "to"}};
}

}  // namespace

const std::vector<ConsentWords>& consent_word_tables() {
  static const std::vector<ConsentWords> tables{english(), spanish(), portuguese(), chinese(),  arabic(),
                                                hindi(),   french(),  german(),     russian(),  italian(),
                                                dutch(),   turkish(), indonesian(), korean(),   japanese(),
                                                polish()};
  return tables;
}

}  // namespace zanvel::connections
