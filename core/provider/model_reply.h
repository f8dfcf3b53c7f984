// Readers of Gemini-shaped replies shared by every caller of a model: the first candidate's
// content, its visible text, a JSON object out of model prose, the error check and the walk over
// function calls. Pure functions over borrowed values; none changes its input. Safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/provider/provider_error.h"
#include "core/provider/shape.h"

namespace zanvel::provider::model {

// "candidates"[0]."content" whatever its type, or none.
std::optional<Json> first_candidate_content(const Json& reply);

// The "text" strings of the content's parts joined, skipping parts whose "thought" is true.
std::string content_text(const Json* content);
std::string content_text(const std::optional<Json>& content);

// A JSON object found in model text: the whole text, a fenced block, or the span from the first
// "{" to the last "}".
std::optional<Json> parse_json_reply(std::string_view text);

// A failure "label: message" when the reply holds an "error" object; none otherwise.
std::optional<ProviderError> error_message(const Json& reply, std::string_view label);

// Walks a list of parts and yields a copy of each "functionCall" value in order.
class FunctionCallCursor {
 public:
  explicit FunctionCallCursor(const Json& parts) : parts_(parts) {}
  // The next call, or none at the end.
  std::optional<Json> next();

 private:
  const Json& parts_;
  std::size_t position_ = 0;
};

inline FunctionCallCursor next_function_call(const Json& parts) { return FunctionCallCursor(parts); }

}  // namespace zanvel::provider::model
