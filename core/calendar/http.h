// Every exchange of the calendar with Google: the form post to the token endpoint, the JSON
// request to the Calendar API with a bearer token, and the authorized request the tools use,
// which takes its token from the gate. Asynchronous on the caller's task; no lock is held while
// a request is in flight.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/calendar/context.h"

namespace zanvel::calendar::http {

inline constexpr std::chrono::seconds kConnectLimit{15};
inline constexpr std::chrono::seconds kRequestLimit{30};

using Json = nlohmann::json;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Letters, digits and "-._~" kept; every other byte as "%XX" (upper-case hexadecimal).
std::string url_encode_component(std::string_view text);

// name "=" encoded value, joined by "&"; names as they are.
std::string write_pairs(const Pairs& pairs);

// POST of the form pairs to the token endpoint. Any status gives the reply as JSON (an empty
// object when it is empty or not JSON); the error is the transport's text.
boost::asio::awaitable<std::expected<Json, std::string>> post_form(CalendarContext& context, std::string url,
                                                                   Pairs pairs);

// A Calendar API request relative to the API base. A status outside 200-299 gives Google's
// "/error/message", else "HTTP <status>", with the status.
boost::asio::awaitable<std::expected<Json, CalendarApiError>> send_json(CalendarContext& context,
                                                                        std::string access_token, std::string method,
                                                                        std::string path, Pairs query,
                                                                        std::optional<Json> body);

// send_json with the account's token from the gate; a 401 drops that token.
boost::asio::awaitable<std::expected<Json, CalendarApiError>> authorized_request(CalendarContext& context,
                                                                                 std::string account,
                                                                                 std::string method, std::string path,
                                                                                 Pairs query,
                                                                                 std::optional<Json> body);

// GET "events/<encoded id>".
boost::asio::awaitable<std::expected<Json, CalendarApiError>> get_event(CalendarContext& context, std::string account,
                                                                        std::string event_id);

}  // namespace zanvel::calendar::http
