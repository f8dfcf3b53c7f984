// The consent check for actions taken in the user's name (posting a comment, saving a calendar
// change): an action goes ahead only when the same call was asked about moments ago and the
// user's next turn in the asking conversation said yes without taking it back.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/shared_services.h"

namespace zanvel::connections {

// How long a question waits for its yes.
inline constexpr std::chrono::seconds kConsentLifetime{120};

// One open question: the action key it asked about, when, and the conversation it was asked in.
struct ConsentAsk {
  std::string key;
  std::chrono::system_clock::time_point asked_at{};
  std::string conversation;
};

enum class ConsentAnswer { Yes, No, Unclear };

// What a turn's words answer, read with the table of the tag's language (its primary subtag;
// "en" when empty) and the English one, after full Unicode case folding. Yes only when the turn
// begins with a yes ("yes", "no problem", "👍"), is no question, and nothing after the yes takes it
// back or puts it off ("yes, no wait", "sure, not now"); a condition after it stays a yes ("yes,
// but don't email them"). No when it begins with a refusal ("no", "of course not") or a yes is
// taken back; else Unclear.
ConsentAnswer read_consent(std::string_view words, std::string_view language);

// `question` as a gate asks it in `language`: for a language without a table, with a request for
// a plain yes or no, since only English answers are read there.
std::string consent_question(std::string question, std::string_view language);

// True when `pending` holds exactly `key`, is at most kConsentLifetime old at `now`, and `turn`
// is later than the ask, of the asking conversation, and answers Yes.
bool consent_confirms(const std::optional<ConsentAsk>& pending, std::string_view key,
                      const agent::UserTurn& turn, std::chrono::system_clock::time_point now,
                      std::string_view language);

// One step of the gate under the caller's lock over `pending`: a confirmed call clears it and
// returns true; any other call replaces it with a new ask of `key` at `now`, in the conversation
// of the latest turn, and returns false.
bool consent_decide(std::optional<ConsentAsk>& pending, std::string key,
                    const agent::CalendarTimeCell& latest_turn,
                    std::chrono::system_clock::time_point now, std::string_view language);

}  // namespace zanvel::connections
