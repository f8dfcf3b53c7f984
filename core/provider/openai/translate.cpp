#include "core/provider/openai/translate.h"

#include <boost/url/parse.hpp>

#include "core/provider/openai_json.h"
#include "core/util/text.h"

namespace zanvel::provider {
namespace {

using json_access::Json;
namespace ja = json_access;

constexpr std::string_view kChatCompletions = "/chat/completions";

std::string system_text(const Json& request) {
  const Json* instruction = ja::object_member(request, "systemInstruction");
  const Json* parts = instruction != nullptr ? ja::array_member(*instruction, "parts") : nullptr;
  std::string joined;
  bool first = true;
  if (parts == nullptr) return joined;
  for (const auto& part : *parts) {
    const std::string* text = ja::string_member(part, "text");
    if (text == nullptr) continue;
    if (!first) joined += '\n';
    joined += *text;
    first = false;
  }
  return joined;
}

Json assistant_tool_call(const Json& call, CallPairing& pairing) {
  const Json* args = ja::member(call, "args");
  return {{"id", pairing.call_id(call)},
          {"type", "function"},
          {"function",
           {{"name", call_name(call)}, {"arguments", args != nullptr ? ja::compact(*args) : "{}"}}}};
}

Json assistant_message(const Json& parts, CallPairing& pairing) {
  std::string text;
  Json calls = Json::array();
  for (const auto& part : parts) {
    if (!part.is_object()) continue;
    const std::string* piece = ja::string_member(part, "text");
    if (piece != nullptr && !ja::is_true(part, "thought")) text += *piece;
    if (const Json* call = ja::member(part, "functionCall")) {
      calls.push_back(assistant_tool_call(*call, pairing));
    }
  }
  Json message = {{"role", "assistant"}};
  if (!text.empty() || calls.empty()) message["content"] = text;
  if (!calls.empty()) message["tool_calls"] = std::move(calls);
  return message;
}

Json image_item(const std::string& mime_type, const std::string& data) {
  return {{"type", "image_url"},
          {"image_url", {{"url", "data:" + mime_type + ";base64," + data}}}};
}

Json text_item(std::string text) { return {{"type", "text"}, {"text", std::move(text)}}; }

// An image item for an inlineData part with an image type, else none.
std::optional<Json> result_image(const Json& part) {
  const Json* inline_data = ja::object_member(part, "inlineData");
  if (inline_data == nullptr) return std::nullopt;
  const std::string* mime_type = ja::string_member(*inline_data, "mimeType");
  const std::string* data = ja::string_member(*inline_data, "data");
  if (mime_type == nullptr || data == nullptr || !mime_type->starts_with("image/")) {
    return std::nullopt;
  }
  return image_item(*mime_type, *data);
}

void function_result_messages(std::vector<Json>& messages, const Json& parts,
                              CallPairing& pairing) {
  Json images = Json::array();
  for (const auto& part : parts) {
    const Json* result = ja::member(part, "functionResponse");
    if (result == nullptr) continue;
    const Json* response = ja::member(*result, "response");
    messages.push_back({{"role", "tool"},
                        {"tool_call_id", pairing.result_id(*result)},
                        {"content", response != nullptr ? ja::compact(*response) : "{}"}});
    const Json* result_parts = ja::array_member(*result, "parts");
    if (result_parts == nullptr) continue;
    for (const auto& result_part : *result_parts) {
      if (auto image = result_image(result_part)) images.push_back(std::move(*image));
    }
  }
  if (images.empty()) return;
  Json content = Json::array({text_item("Screenshot after that action:")});
  for (auto& image : images) content.push_back(std::move(image));
  messages.push_back({{"role", "user"}, {"content", std::move(content)}});
}

std::optional<Json> ordinary_item(const Json& part) {
  if (const std::string* text = ja::nonempty_string_member(part, "text")) return text_item(*text);
  const Json* inline_data = ja::object_member(part, "inlineData");
  if (inline_data == nullptr) return std::nullopt;
  const std::string* mime_type = ja::string_member(*inline_data, "mimeType");
  const std::string* data = ja::string_member(*inline_data, "data");
  if (mime_type == nullptr || data == nullptr) return std::nullopt;
  if (mime_type->starts_with("image/")) return image_item(*mime_type, *data);
  return text_item("[Attached " + *mime_type + " file]");
}

Json function_tool(const Json& declaration) {
  Json function = Json::object();
  const Json* name = ja::member(declaration, "name");
  function["name"] = name != nullptr ? *name : Json("");
  if (const std::string* description = ja::string_member(declaration, "description")) {
    function["description"] = *description;
  }
  const Json* parameters = ja::member(declaration, "parameters");
  function["parameters"] = parameters != nullptr
                               ? openai_translate::lowercase_schema_types(*parameters)
                               : Json{{"type", "object"}, {"properties", Json::object()}};
  return {{"type", "function"}, {"function", std::move(function)}};
}

// "minimal" or "none" for the gpt-5 family, else none.
std::optional<std::string> reasoning_effort(std::string_view model) {
  if (!model.starts_with("gpt-5")) return std::nullopt;
  const std::string_view rest = model.substr(5);
  if (rest.empty() || rest.front() != '.') return "minimal";
  if (rest.starts_with(".0")) return "minimal";
  return "none";
}

void add_generation_settings(Json& body, const Json& request, std::string_view model) {
  const auto effort = reasoning_effort(model);
  if (const Json* config = ja::object_member(request, "generationConfig")) {
    const std::string* mime = ja::string_member(*config, "responseMimeType");
    if (mime != nullptr && *mime == "application/json") {
      body["response_format"] = {{"type", "json_object"}};
    }
    const Json* limit = ja::member(*config, "maxOutputTokens");
    if (limit != nullptr) {
      if (auto tokens = ja::as_int64(*limit)) {
        body[effort ? "max_completion_tokens" : "max_tokens"] = *tokens;
      }
    }
  }
  if (effort) body["reasoning_effort"] = *effort;
}

}  // namespace

std::vector<Json> function_declarations(const Json& request) {
  std::vector<Json> declarations;
  const Json* tools = ja::array_member(request, "tools");
  if (tools == nullptr) return declarations;
  for (const auto& tool : *tools) {
    const Json* list = ja::array_member(tool, "functionDeclarations");
    if (list == nullptr) continue;
    declarations.insert(declarations.end(), list->begin(), list->end());
  }
  return declarations;
}

std::optional<boost::urls::url> parse_service_url(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(util::trim_whitespace(text));
  if (!parsed) return std::nullopt;
  boost::urls::url url(*parsed);
  url.set_scheme(util::ascii_lower(url.scheme()));
  if (!url.has_authority() || url.encoded_host().empty() || url.has_userinfo() ||
      url.has_query() || url.has_fragment()) {
    return std::nullopt;
  }
  url.set_encoded_host(util::ascii_lower(url.encoded_host()));
  if (url.scheme() == "https") return url;
  if (url.scheme() == "http" && is_local_http(url)) return url;
  return std::nullopt;
}

bool is_local_http(const boost::urls::url& url) {
  if (url.scheme() != "http") return false;
  const std::string host = util::ascii_lower(url.encoded_host());
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

std::optional<boost::urls::url> chat_completions_url(std::string_view base) {
  auto url = parse_service_url(base);
  if (!url) return std::nullopt;
  std::string text(url->buffer());
  while (text.ends_with('/')) text.pop_back();
  if (!(text.size() >= kChatCompletions.size() && text.ends_with(kChatCompletions))) {
    text += kChatCompletions;
  }
  auto endpoint = boost::urls::parse_absolute_uri(text);
  if (!endpoint) return std::nullopt;
  return boost::urls::url(*endpoint);
}

namespace openai_translate {

void user_turn_messages(std::vector<Json>& messages, const Json& parts, CallPairing& pairing) {
  for (const auto& part : parts) {
    if (ja::member(part, "functionResponse") != nullptr) {
      function_result_messages(messages, parts, pairing);
      return;
    }
  }
  Json items = Json::array();
  for (const auto& part : parts) {
    if (auto item = ordinary_item(part)) items.push_back(std::move(*item));
  }
  if (items.empty()) return;
  if (items.size() == 1 && items[0]["type"] == "text") {
    messages.push_back({{"role", "user"}, {"content", items[0]["text"]}});
    return;
  }
  messages.push_back({{"role", "user"}, {"content", std::move(items)}});
}

Json lowercase_schema_types(const Json& value) {
  if (value.is_array()) {
    Json copy = Json::array();
    for (const auto& element : value) copy.push_back(lowercase_schema_types(element));
    return copy;
  }
  if (!value.is_object()) return value;
  Json copy = Json::object();
  for (const auto& [key, member] : value.items()) {
    copy[key] = key == "type" && member.is_string()
                    ? Json(util::ascii_lower(member.get_ref<const std::string&>()))
                    : lowercase_schema_types(member);
  }
  return copy;
}

Json build_request(std::string_view model, const Json& request, ReplyMode mode) {
  std::vector<Json> messages;
  const std::string system = system_text(request);
  if (!system.empty()) messages.push_back({{"role", "system"}, {"content", system}});
  CallPairing pairing("call_");
  static const Json kNoParts = Json::array();
  if (const Json* contents = ja::array_member(request, "contents")) {
    for (const auto& content : *contents) {
      if (!content.is_object() || content.empty()) continue;
      const std::string* role = ja::string_member(content, "role");
      const Json* parts = ja::array_member(content, "parts");
      if (parts == nullptr) parts = &kNoParts;
      if (role != nullptr && *role == "model") {
        messages.push_back(assistant_message(*parts, pairing));
      } else {
        user_turn_messages(messages, *parts, pairing);
      }
    }
  }
  Json body = {{"model", std::string(model)}, {"messages", Json(messages)}};
  if (mode == ReplyMode::Streamed) body["stream"] = true;
  Json tools = Json::array();
  for (const auto& declaration : function_declarations(request)) {
    tools.push_back(function_tool(declaration));
  }
  if (!tools.empty()) body["tools"] = std::move(tools);
  add_generation_settings(body, request, model);
  return body;
}

}  // namespace openai_translate
}  // namespace zanvel::provider
