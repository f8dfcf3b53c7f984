// Translation of a Gemini-shaped request into an Anthropic Messages body, and of a whole Messages
// reply back into a Gemini-shaped reply. Pure functions; safe from any thread.
#pragma once

#include <expected>
#include <string_view>

#include "core/provider/openai/translate.h"
#include "core/provider/provider_error.h"
#include "core/provider/shape.h"

namespace zanvel::provider::anthropic_translate {

inline constexpr std::int64_t kDefaultMaxTokens = 8192;

// The Messages body for `model`. Never fails; unusable members are left out.
Json build_request(std::string_view model, const Json& request, ReplyMode mode);

// Appends `blocks` under `role`, merging them into the last message when its role is the same.
void push_message(Json& messages, std::string_view role, Json blocks);

// The reply, or the failure carried by an "error" object ("Anthropic request failed" without
// message).
std::expected<GeminiReply, ProviderError> parse_reply(const Json& reply);

}  // namespace zanvel::provider::anthropic_translate
