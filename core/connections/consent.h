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
// "en" when empty) and the English one: No when the turn begins with a refusal ("no", "wait") or
// holds a refusal standing alone ("yes, no wait"); else Yes when a yes is there, also with a
// condition after it ("yes, but don't email them"); else Unclear.
ConsentAnswer read_consent(std::string_view words, std::string_view language);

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
