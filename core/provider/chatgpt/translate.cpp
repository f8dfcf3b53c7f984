#include "core/provider/chatgpt/translate.h"

#include <algorithm>
#include <map>

#include "core/provider/openai_json.h"
#include "core/provider/openai/translate.h"

namespace zanvel::provider::vek_chatgpt_translate {
namespace {

namespace ja = json_access;

// Unanswered call ids by function name; names are visited in byte order.
using PendingCalls = std::map<std::string, std::vector<std::string>>;

Json text_item(std::string_view type, const std::string& text) {
  return {{"type", std::string(type)}, {"text", text}};
}

Json content_parts(const Json& message, std::string_view text_type) {
  Json parts = Json::array();
  const Json* content = ja::member(message, "content");
  if (content == nullptr) return parts;
  if (content->is_string()) {
    if (!content->get_ref<const std::string&>().empty()) {
      parts.push_back(text_item(text_type, content->get_ref<const std::string&>()));
    }
    return parts;
  }
  if (!content->is_array()) return parts;
  for (const auto& element : *content) {
    if (!element.is_object()) continue;
    if (const std::string* text = ja::string_member(element, "text")) {
      parts.push_back(text_item(text_type, *text));
    }
    const Json* image = ja::object_member(element, "image_url");
    const std::string* url = image != nullptr ? ja::string_member(*image, "url") : nullptr;
    if (url != nullptr) {
      parts.push_back({{"type", "input_image"}, {"image_url", *url}, {"detail", "auto"}});
    }
  }
  return parts;
}

void conversation_items(const Json& message, const std::string& role, PendingCalls& pending,
                        std::vector<Json>& input) {
  Json parts = content_parts(message, role == "user" ? "input_text" : "output_text");
  if (!parts.empty()) {
    input.push_back({{"type", "message"}, {"role", role}, {"content", std::move(parts)}});
  }
  const Json* calls = ja::array_member(message, "tool_calls");
  if (calls == nullptr) return;
  for (const auto& call : *calls) {
    const std::string* id = ja::string_member(call, "id");
    const Json* function = ja::object_member(call, "function");
    const std::string* name = function != nullptr ? ja::string_member(*function, "name") : nullptr;
    if (id == nullptr || name == nullptr) continue;
    pending[*name].push_back(*id);
    const Json* arguments = ja::member(*function, "arguments");
    input.push_back({{"type", "function_call"},
                     {"call_id", *id},
                     {"name", *name},
                     {"arguments", arguments != nullptr ? *arguments : Json("{}")}});
  }
}

std::string function_name_for(const std::string& call_id, const PendingCalls& pending) {
  for (const auto& [name, ids] : pending) {
    if (std::find(ids.begin(), ids.end(), call_id) != ids.end()) return name;
  }
  return call_id.starts_with("call_") ? call_id.substr(5) : call_id;
}

void tool_output_item(const Json& message, PendingCalls& pending, std::vector<Json>& input) {
  const std::string* tool_call_id = ja::string_member(message, "tool_call_id");
  if (tool_call_id == nullptr) return;
  const std::string name = function_name_for(*tool_call_id, pending);
  std::string chosen = *tool_call_id;
  const auto entry = pending.find(name);
  if (entry != pending.end()) {
    auto& ids = entry->second;
    const bool listed = std::find(ids.begin(), ids.end(), *tool_call_id) != ids.end();
    if (!listed && !ids.empty()) chosen = ids.front();
    std::erase(ids, chosen);
  }
  const Json* content = ja::member(message, "content");
  input.push_back({{"type", "function_call_output"},
                   {"call_id", chosen},
                   {"output", content != nullptr ? *content : Json("{}")}});
}

}  // namespace

ConvertedMessages convert_messages(const Json& chat_body) {
  ConvertedMessages converted{std::string(kDefaultInstructions), {}};
  const Json* messages = ja::array_member(chat_body, "messages");
  if (messages == nullptr) return converted;
  PendingCalls pending;
  for (const auto& message : *messages) {
    const std::string* role = ja::string_member(message, "role");
    if (role == nullptr) continue;
    if (*role == "system") {
      if (const std::string* text = ja::string_member(message, "content")) {
        converted.instructions = *text;
      }
    } else if (*role == "tool") {
      tool_output_item(message, pending, converted.input);
    } else if (*role == "user" || *role == "assistant") {
      conversation_items(message, *role, pending, converted.input);
    }
  }
  return converted;
}

std::optional<Json> convert_tool(const Json& chat_tool) {
  const Json* function = ja::object_member(chat_tool, "function");
  if (function == nullptr) return std::nullopt;
  Json tool = *function;
  tool["type"] = "function";
  tool["strict"] = false;
  return tool;
}

Json build_request(std::string_view model, const Json& request) {
  const Json chat = openai_translate::build_request(model, request, ReplyMode::Streamed);
  ConvertedMessages converted = convert_messages(chat);
  Json tools = Json::array();
  if (const Json* chat_tools = ja::array_member(chat, "tools")) {
    for (const auto& chat_tool : *chat_tools) {
      if (auto tool = convert_tool(chat_tool)) tools.push_back(std::move(*tool));
    }
  }
  Json body = {{"model", std::string(model)},
               {"instructions", std::move(converted.instructions)},
               {"input", Json(std::move(converted.input))},
               {"tools", std::move(tools)},
               {"tool_choice", "auto"},
               {"store", false},
               {"stream", true}};
  if (const Json* format = ja::member(chat, "response_format")) body["text"] = {{"format", *format}};
  return body;
}

}  // namespace zanvel::provider::vek_chatgpt_translate
