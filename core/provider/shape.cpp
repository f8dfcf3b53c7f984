#include "core/provider/shape.h"

#include <array>

namespace zanvel::provider {

Json text_part(std::string_view text, TextKind kind) {
  Json part(Json::value_t::object);
  auto& members = part.get_ref<Json::object_t&>();
  members.emplace("text", std::string(text));
  if (kind == TextKind::Thought) members.emplace("thought", true);
  return part;
}

Json inline_data_part(std::string_view mime_type, std::string_view base64) {
  return {{"inlineData", {{"mimeType", std::string(mime_type)}, {"data", std::string(base64)}}}};
}

Json function_call_part(std::string_view name, Json args, std::optional<std::string> id) {
  Json call = {{"name", std::string(name)}, {"args", args.is_object() ? std::move(args) : Json::object()}};
  if (id) call["id"] = std::move(*id);
  return {{"functionCall", std::move(call)}};
}

Json function_response_part(std::string_view name, Json response, std::optional<Json> id) {
  Json body = {{"name", std::string(name)}, {"response", std::move(response)}};
  if (id) body["id"] = std::move(*id);
  return {{"functionResponse", std::move(body)}};
}

// Built member by member: every streamed chunk passes through these, and an initializer list
// would copy each value on the way in.
Json content(std::string_view role, std::vector<Json> parts) {
  Json body(Json::value_t::object);
  auto& members = body.get_ref<Json::object_t&>();
  members.emplace("parts", Json(std::move(parts)));
  members.emplace("role", std::string(role));
  return body;
}

GeminiReply reply_from_parts(std::vector<Json> parts) {
  Json candidate(Json::value_t::object);
  candidate.get_ref<Json::object_t&>().emplace("content", content("model", std::move(parts)));
  Json candidates(Json::value_t::array);
  candidates.get_ref<Json::array_t&>().push_back(std::move(candidate));
  GeminiReply reply(Json::value_t::object);
  reply.get_ref<Json::object_t&>().emplace("candidates", std::move(candidates));
  return reply;
}

std::string system_instruction_text(const GeminiRequest& request) {
  std::string text;
  const auto instruction = request.find("systemInstruction");
  if (instruction == request.end() || !instruction->is_object()) return text;
  const auto parts = instruction->find("parts");
  if (parts == instruction->end() || !parts->is_array()) return text;
  bool first = true;
  for (const auto& part : *parts) {
    if (!part.is_object()) continue;
    const auto piece = part.find("text");
    if (piece == part.end() || !piece->is_string()) continue;
    if (!first) text += '\n';
    text += piece->get_ref<const std::string&>();
    first = false;
  }
  return text;
}

}  // namespace zanvel::provider
