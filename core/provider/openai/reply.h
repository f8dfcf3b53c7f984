// Translation of one whole OpenAI chat-completions reply into a Gemini-shaped reply, with
// reasoning and tool-call markup in the text understood as on the streaming road. Pure; safe
// from any thread.
#pragma once

#include <expected>

#include "core/provider/provider_error.h"
#include "core/provider/shape.h"

namespace zanvel::provider::openai_reply {

// The reply, or the failure carried by an "error" object ("API request failed" without message).
std::expected<GeminiReply, ProviderError> parse_reply(const Json& reply);

}  // namespace zanvel::provider::openai_reply
