#include "core/provider/shape.h"
#include "core/provider/anthropic/translate.h"

#include "core/provider/openai_json.h"

namespace zanvel::provider::anthropic_translate {
namespace {

namespace ja = json_access;

constexpr std::string_view kJsonOnly =
    "Respond with valid JSON only, with no markdown code fences or extra text.";

std::string system_text(const Json& request) {
  std::string text = system_instruction_text(request);
  const Json* config = ja::object_member(request, "generationConfig");
  const std::string* mime = config != nullptr ? ja::string_member(*config, "responseMimeType") : nullptr;
  if (mime != nullptr && *mime == "application/json") {
    text += text.empty() ? std::string(kJsonOnly) : "\n\n" + std::string(kJsonOnly);
  }
  return text;
}

Json text_block(const std::string& text) { return {{"type", "text"}, {"text", text}}; }

std::optional<Json> inline_data_block(const Json& part) {
  const Json* inline_data = ja::object_member(part, "inlineData");
  if (inline_data == nullptr) return std::nullopt;
  const std::string* mime_type = ja::string_member(*inline_data, "mimeType");
  const std::string* data = ja::string_member(*inline_data, "data");
  if (mime_type == nullptr || data == nullptr) return std::nullopt;
  if (!mime_type->starts_with("image/")) return text_block("[Attached " + *mime_type + " file]");
  return Json{{"type", "image"},
              {"source", {{"type", "base64"}, {"media_type", *mime_type}, {"data", *data}}}};
}

std::optional<Json> user_block(const Json& part, CallPairing& pairing) {
  if (const Json* result = ja::member(part, "functionResponse")) {
    const Json* response = ja::member(*result, "response");
    return Json{{"type", "tool_result"},
                {"tool_use_id", pairing.result_id(*result)},
                {"content", response != nullptr ? ja::compact(*response) : "{}"}};
  }
  if (const std::string* text = ja::nonempty_string_member(part, "text")) return text_block(*text);
  return inline_data_block(part);
}

std::optional<Json> assistant_block(const Json& part, CallPairing& pairing) {
  const std::string* text = ja::nonempty_string_member(part, "text");
  if (text != nullptr && !ja::is_true(part, "thought")) return text_block(*text);
  const Json* call = ja::member(part, "functionCall");
  if (call == nullptr) return std::nullopt;
  const Json* args = ja::object_member(*call, "args");
  return Json{{"type", "tool_use"},
              {"id", pairing.call_id(*call)},
              {"name", call_name(*call)},
              {"input", args != nullptr ? *args : Json::object()}};
}

Json messages_of(const Json& request) {
  Json messages = Json::array();
  CallPairing pairing("toolu_");
  const Json* contents = ja::array_member(request, "contents");
  if (contents == nullptr) return messages;
  for (const auto& content : *contents) {
    const std::string* role = ja::string_member(content, "role");
    const bool assistant = role != nullptr && *role == "model";
    const Json* parts = ja::array_member(content, "parts");
    Json blocks = Json::array();
    if (parts != nullptr) {
      for (const auto& part : *parts) {
        if (!part.is_object()) continue;
        auto block = assistant ? assistant_block(part, pairing) : user_block(part, pairing);
        if (block) blocks.push_back(std::move(*block));
      }
    }
    push_message(messages, assistant ? "assistant" : "user", std::move(blocks));
  }
  return messages;
}

std::int64_t max_tokens_of(const Json& request) {
  const Json* config = ja::object_member(request, "generationConfig");
  const Json* limit = config != nullptr ? ja::member(*config, "maxOutputTokens") : nullptr;
  if (limit == nullptr) return kDefaultMaxTokens;
  return ja::as_int64(*limit).value_or(kDefaultMaxTokens);
}

Json tool_of(const Json& declaration) {
  const Json* name = ja::member(declaration, "name");
  Json tool = {{"name", name != nullptr ? *name : Json("")}};
  if (const std::string* description = ja::string_member(declaration, "description")) {
    tool["description"] = *description;
  }
  const Json* parameters = ja::member(declaration, "parameters");
  tool["input_schema"] = parameters != nullptr
                             ? openai_translate::lowercase_schema_types(*parameters)
                             : Json{{"type", "object"}, {"properties", Json::object()}};
  return tool;
}

Json reply_part(const Json& block, std::size_t position) {
  const std::string& type = block["type"].get_ref<const std::string&>();
  if (type == "text") {
    const std::string* text = ja::nonempty_string_member(block, "text");
    return text != nullptr ? text_part(*text) : Json();
  }
  if (type == "thinking") {
    const std::string* text = ja::nonempty_string_member(block, "thinking");
    return text != nullptr ? text_part(*text, TextKind::Thought) : Json();
  }
  if (type != "tool_use") return Json();
  const std::string name = call_name(block);
  const std::string* own_id = ja::string_member(block, "id");
  const Json* input = ja::object_member(block, "input");
  return {{"functionCall",
           {{"id", own_id != nullptr ? *own_id : "toolu_" + std::to_string(position) + "_" + name},
            {"name", name},
            {"args", input != nullptr ? *input : Json::object()}}}};
}

}  // namespace

void push_message(Json& messages, std::string_view role, Json blocks) {
  if (blocks.empty()) return;
  if (!messages.empty()) {
    Json& last = messages.back();
    const std::string* last_role = ja::string_member(last, "role");
    if (last_role != nullptr && *last_role == role && ja::array_member(last, "content") != nullptr) {
      for (auto& block : blocks) last["content"].push_back(std::move(block));
      return;
    }
  }
  messages.push_back({{"role", std::string(role)}, {"content", std::move(blocks)}});
}

Json build_request(std::string_view model, const Json& request, ReplyMode mode) {
  Json body = {{"model", std::string(model)}, {"messages", Json::array()}};
  if (mode == ReplyMode::Streamed) body["stream"] = true;
  if (!request.is_object()) {
    body["max_tokens"] = kDefaultMaxTokens;
    return body;
  }
  const std::string system = system_text(request);
  if (!system.empty()) body["system"] = system;
  body["messages"] = messages_of(request);
  body["max_tokens"] = max_tokens_of(request);
  Json tools = Json::array();
  for (const auto& declaration : function_declarations(request)) tools.push_back(tool_of(declaration));
  if (!tools.empty()) body["tools"] = std::move(tools);
  return body;
}

std::expected<GeminiReply, ProviderError> parse_reply(const Json& reply) {
  if (const Json* error = ja::object_member(reply, "error")) {
    const std::string* message = ja::string_member(*error, "message");
    return std::unexpected(
        ProviderError::failed(message != nullptr ? *message : "Anthropic request failed"));
  }
  std::vector<Json> parts;
  const Json* content = ja::array_member(reply, "content");
  if (content != nullptr) {
    for (std::size_t position = 0; position < content->size(); ++position) {
      const Json& block = (*content)[position];
      if (ja::string_member(block, "type") == nullptr) continue;
      Json part = reply_part(block, position);
      if (!part.is_null()) parts.push_back(std::move(part));
    }
  }
  return reply_from_parts(std::move(parts));
}

}  // namespace zanvel::provider::anthropic_translate
