// The one request and reply shape of every model call: a Gemini generateContent document held as a
// generic JSON value whose object members stay in ascending byte order of the key (so documents are
// always written in that order). Helpers build parts and replies; the readers of replies live in
// core/provider/model_reply.h. Plain values and pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::provider {

// std::map underneath: keys compare as unsigned bytes, so members are kept and written in byte order.
using Json = nlohmann::json;

// {"contents": [...], optional "systemInstruction", "tools", "generationConfig"}.
using GeminiRequest = Json;
// {"candidates": [{"content": {"role": "model", "parts": [...]}}], optional "usageMetadata"}.
using GeminiReply = Json;

// The model id that only the Gemini API serves.
inline constexpr std::string_view kGeminiImageModel = "gemini-3.1-flash-image";

// {"text": text}, with "thought": true for reasoning.
enum class TextKind { Visible, Thought };
Json text_part(std::string_view text, TextKind kind = TextKind::Visible);

// {"inlineData": {"data": base64, "mimeType": mime}}; `base64` is standard base64 with padding.
Json inline_data_part(std::string_view mime_type, std::string_view base64);

// {"functionCall": {"args": args, "name": name}} with "id" when one is given. `args` must be an
// object; anything else is sent as an empty object.
Json function_call_part(std::string_view name, Json args, std::optional<std::string> id = {});

// {"functionResponse": {"name": name, "response": response}} with "id" when one is given.
Json function_response_part(std::string_view name, Json response, std::optional<Json> id = {});

// {"parts": parts, "role": role}.
Json content(std::string_view role, std::vector<Json> parts);

// {"candidates": [{"content": {"parts": parts, "role": "model"}}]}.
GeminiReply reply_from_parts(std::vector<Json> parts);

// The text parts of the request's "systemInstruction", joined with line feeds; empty without any.
std::string system_instruction_text(const GeminiRequest& request);

}  // namespace zanvel::provider
