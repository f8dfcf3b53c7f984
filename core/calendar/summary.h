// What the calendar tools hand the model about an event: a small object of who, what, when and
// where, with the HTML description reduced to plain text; the guests of an event and the guest
// match. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/calendar/context.h"
#include "core/calendar/event_time.h"

namespace zanvel::calendar::summary {

using Json = nlohmann::json;

inline constexpr std::size_t kDescriptionChars = 1500;

// The event's "attendees" without the user's own entry and rooms ("self" or "resource" true).
std::vector<Json> guests(const Json& event);

// True when a guest's "email" or "displayName", lower-cased, contains `text` (lower case).
bool has_guest(const Json& event, std::string_view text);

// Scripts and styles dropped, line-ending tags as line feeds, other tags dropped, six entities
// decoded, blanks collapsed, blank-line runs cut to one, ends trimmed.
std::string html_to_text(std::string_view html);

// The model's object of one event read from `account`; "last_touched" when it is `last`.
Json describe_event(const Json& event, const std::string& account, event::Zone zone,
                    const std::optional<LastEvent>& last);

}  // namespace zanvel::calendar::summary
