#include "core/provider/openai/reply.h"

#include "core/json/reader.h"
#include "core/provider/openai_json.h"
#include "core/provider/openai/tool_markup.h"
#include "core/util/text.h"

namespace zanvel::provider::openai_reply {
namespace {

namespace ja = json_access;

const Json* first_message(const Json& reply) {
  const Json* choices = ja::array_member(reply, "choices");
  if (choices == nullptr || choices->empty() || !(*choices)[0].is_object()) return nullptr;
  return ja::object_member((*choices)[0], "message");
}

// "reasoning_content" when it is a string (even empty), else "reasoning".
std::string reasoning_of(const Json& message) {
  if (const std::string* text = ja::string_member(message, "reasoning_content")) return *text;
  if (const std::string* text = ja::string_member(message, "reasoning")) return *text;
  return {};
}

Json arguments_object(const Json* function) {
  const std::string* text = function != nullptr ? ja::string_member(*function, "arguments") : nullptr;
  auto parsed = json::parse_sorted(text != nullptr ? std::string_view(*text) : "{}");
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

Json reply_call(const Json& element, std::size_t position) {
  const Json* function = ja::object_member(element, "function");
  const std::string* name_text = function != nullptr ? ja::string_member(*function, "name") : nullptr;
  const std::string name = name_text != nullptr ? *name_text : std::string();
  const std::string* own_id = ja::string_member(element, "id");
  const std::string id =
      own_id != nullptr ? *own_id : "call_" + std::to_string(position) + "_" + name;
  return {{"functionCall", {{"args", arguments_object(function)}, {"id", id}, {"name", name}}}};
}

}  // namespace

std::expected<GeminiReply, ProviderError> parse_reply(const Json& reply) {
  if (const Json* error = ja::object_member(reply, "error")) {
    const std::string* message = ja::string_member(*error, "message");
    const bool says_something = message != nullptr && !util::trim_whitespace(*message).empty();
    return std::unexpected(ProviderError::failed(says_something ? *message : "API request failed"));
  }
  std::vector<Json> parts;
  const Json* message = first_message(reply);
  if (message == nullptr) return reply_from_parts(std::move(parts));
  const std::string reasoning = reasoning_of(*message);
  if (!reasoning.empty()) parts.push_back(text_part(reasoning, TextKind::Thought));

  openai_content::ContentSplitter splitter;
  const std::string* content = ja::string_member(*message, "content");
  std::string visible = openai_content::split_content(splitter, content != nullptr ? *content : "");
  visible += openai_content::held_back_text(splitter);
  if (!visible.empty()) parts.push_back(text_part(visible));

  const Json* calls = ja::array_member(*message, "tool_calls");
  if (calls != nullptr && !calls->empty()) {
    for (std::size_t position = 0; position < calls->size(); ++position) {
      parts.push_back(reply_call((*calls)[position], position));
    }
  } else {
    for (auto& call : openai_content::parse_markup_calls(splitter.captured)) {
      parts.push_back(std::move(call));
    }
  }
  return reply_from_parts(std::move(parts));
}

}  // namespace zanvel::provider::openai_reply
