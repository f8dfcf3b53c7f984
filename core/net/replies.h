// Small builders for common replies of the loopback server: JSON and plain text documents, and
// server-sent event streams. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/http/headers.h"
#include "core/net/response.h"

namespace zanvel::net {

// Compact JSON with "Content-Type: application/json".
Response json_response(unsigned status, const nlohmann::ordered_json& body);
// "Content-Type: text/plain; charset=utf-8".
Response text_response(unsigned status, std::string body);

// The header fields of an event stream: "text/event-stream", not cached.
http::Headers event_stream_headers();
// One event: an "event: NAME" line when a name is given (one line), one "data: " line per line
// of `data`, then the empty line that ends the event. "data: x\n\n" for sse_event("x").
std::string sse_event(std::string_view data, std::string_view event = {});

}  // namespace zanvel::net
