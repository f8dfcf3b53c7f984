// The "data:" lines of a server-sent event stream whose events are whole JSON documents (the
// Gemini API and the product's gateway). Pure; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "core/provider/shape.h"

namespace zanvel::provider::http {

// The JSON after "data:" (trimmed); none for lines of 4 bytes or fewer, other lines, an empty
// rest or a rest that is not JSON.
std::optional<Json> data_line_json(std::string_view line);

}  // namespace zanvel::provider::http
