// Translation of a Gemini-shaped request into a ChatGPT Responses body, made from the
// chat-completions body of the OpenAI translation. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/provider/shape.h"

namespace zanvel::provider::vek_chatgpt_translate {

inline constexpr std::string_view kDefaultInstructions = "You are a helpful assistant.";

struct ConvertedMessages {
  std::string instructions;
  std::vector<Json> input;
};

// The Responses body for `model`. Never fails.
Json build_request(std::string_view model, const Json& request);

// The instructions and input items of a chat-completions body.
ConvertedMessages convert_messages(const Json& chat_body);

// A function tool of the Responses API from one chat tool, or none.
std::optional<Json> convert_tool(const Json& chat_tool);

}  // namespace zanvel::provider::vek_chatgpt_translate
