// Translation of one line of the ChatGPT Responses event stream into nothing, a Gemini-shaped
// chunk (text, function call or usage) or a failure. Pure apart from the caller's completion
// flag; any number of streams may translate at once.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "core/provider/provider_error.h"
#include "core/provider/shape.h"

namespace zanvel::provider::vek_chatgpt_events {

// Nothing to send (monostate), a chunk to send, or the failure that ends the stream.
using EventResult = std::variant<std::monostate, Json, ProviderError>;

// Sets `completed` on "response.completed"; never clears it.
EventResult parse_event(bool& completed, std::string_view line);

}  // namespace zanvel::provider::vek_chatgpt_events
