// calendar_event: books one event. The arguments are checked and read back; on a connected
// account the insert waits for the user's yes through the confirmation gate, on any other the
// filled event form opens in the browser for the user to save.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/calendar/context.h"
#include "core/calendar/event_time.h"

namespace zanvel::calendar::ops_create {

using Json = nlohmann::json;

struct NewEvent {
  std::string form_url;
  std::string when;
  std::string account;
  std::vector<std::string> guests;
  std::string title;
  std::string zone_name;
  std::string say;
  std::optional<std::string> details;
  std::optional<std::string> location;
  event::Timestamp start;
  event::Timestamp end;
  event::Zone zone = nullptr;
};

// One "@" splitting two non-empty parts without blanks or '",<>', and a domain whose last "."
// is neither its first nor its last character.
bool is_full_email(std::string_view text);

// "guests" split at "," (a text) or its texts (an array), trimmed, lower-cased, empties dropped.
std::vector<std::string> guest_list(const Json& args);

// "Title, Thursday 10 December, 8:30 to 9:00[ <zone> time][, with a, b]."
std::string read_back(const std::string& title, event::Timestamp start, event::Timestamp end, event::Zone zone,
                      event::Zone default_zone, const std::vector<std::string>& guests);

// The checked event, or the message that refuses it.
std::variant<NewEvent, std::string> check_start(const Json& args, event::Timestamp now, event::Zone default_zone);

// The check as data: the event's members, or {"error": message}.
Json create_reply(const Json& args, event::Timestamp now, event::Zone default_zone);

boost::asio::awaitable<Json> call(CalendarContext& context, Json args);

}  // namespace zanvel::calendar::ops_create
