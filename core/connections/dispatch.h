// The connection tools dispatcher: GitHub, calendar, the agent bridge, handed-off coding jobs and
// the threads of Zanvel Agents Chat. Each call is one coroutine on the shared runtime; it keeps
// no state between calls.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/connections/services.h"

namespace zanvel::connections {

// The JSON answer for the model, or nothing when the name is not a connection tool or the
// service it needs is absent. Names are matched exactly.
boost::asio::awaitable<std::optional<Json>> dispatch(std::string name, Json args,
                                                     std::shared_ptr<ConnectionServices> services);

// The text of `key` when `value` is an object whose member is a string; otherwise "".
std::string get_str(const Json& value, std::string_view key);

}  // namespace zanvel::connections
