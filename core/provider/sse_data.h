// The "data:" lines of a server-sent event stream whose events are whole JSON documents (the
// Gemini API and the product's gateway). data_line_json is pure and safe from any thread;
// forward_data_lines belongs to the one stream task that owns its reader.
#pragma once

#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/provider/shape.h"
#include "core/provider/stream.h"
#include "core/provider/stream_reader.h"

namespace zanvel::provider::http {

// The JSON after "data:" (trimmed); none for lines of 4 bytes or fewer, other lines, an empty
// rest or a rest that is not JSON.
std::optional<Json> data_line_json(std::string_view line);

// Sends the JSON of every data line of `lines` as one event each, until the body ends, a read
// fails (the failure is sent last) or the receiver is gone.
boost::asio::awaitable<void> forward_data_lines(LineReader& lines, const EventSender& events);

}  // namespace zanvel::provider::http
