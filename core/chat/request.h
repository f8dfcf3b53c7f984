// The request of one chat turn in the Gemini generateContent shape: a chat message as one
// content, and the whole body with its system instruction, tools, tool config and thinking
// configuration. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/chat/records.h"

namespace zanvel::chat::request {

// The paragraph that follows the system text in every chat request.
std::string_view answer_style_text();

// {"role", "parts"} of the message: its images, its files with data, then its text; none when
// the message gives no part.
std::optional<nlohmann::json> message_content(const ChatMessage& message);

enum class Thinking { Low, High };

// The body: contents, generationConfig, systemInstruction, toolConfig and tools.
nlohmann::json build_body(std::string_view system, const std::vector<nlohmann::json>& contents,
                          const std::vector<nlohmann::json>& declarations, Thinking thinking);

}  // namespace zanvel::chat::request
