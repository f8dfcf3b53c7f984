#include "core/chat/request.h"

#include <string>

namespace zanvel::chat::request {
namespace {

using Json = nlohmann::json;

Json inline_part(std::string_view mime, std::string_view data) {
  return Json{{"inlineData", Json{{"data", data}, {"mimeType", mime}}}};
}

}  // namespace

std::string_view answer_style_text() {
  static const std::string text =
      "When it helps the answer, you may use a diagram in a ```mermaid block, math as $$...$$ or "
      "\\( ... \\), or a chart as a ```chart block holding JSON like "
      "{\"type\":\"bar|line|pie\",\"title\":\"...\",\"x\":[\"...\"],\"series\":[{\"name\":\"...\","
      "\"values\":[1,2]}]}. You can search the web, and create_image makes a picture.";
  return text;
}

std::optional<Json> message_content(const ChatMessage& message) {
  if (message.status == MessageStatus::Failed) return std::nullopt;
  Json parts = Json::array();
  for (const auto& image : message.images) parts.push_back(inline_part("image/jpeg", image));
  for (const auto& file : message.files) {
    if (!file.data.empty()) parts.push_back(inline_part(file.mime, file.data));
  }
  if (!message.text.empty()) parts.push_back(Json{{"text", message.text}});
  if (parts.empty()) return std::nullopt;
  const std::string_view role = message.role == ChatRole::User ? "user" : "model";
  return Json{{"parts", std::move(parts)}, {"role", role}};
}

Json build_body(std::string_view system, const std::vector<Json>& contents,
                const std::vector<Json>& declarations, Thinking thinking) {
  Json thinking_config = thinking == Thinking::High
                             ? Json{{"includeThoughts", true}, {"thinkingLevel", "high"}}
                             : Json{{"thinkingLevel", "low"}};
  std::string instruction(system);
  instruction += "\n\n";
  instruction += answer_style_text();
  return Json{
      {"contents", Json(contents)},
      {"generationConfig", Json{{"thinkingConfig", std::move(thinking_config)}}},
      {"systemInstruction", Json{{"parts", Json::array({Json{{"text", instruction}}})}}},
      {"toolConfig", Json{{"includeServerSideToolInvocations", true}}},
      {"tools", Json::array({Json{{"googleSearch", Json::object()}},
                             Json{{"functionDeclarations", Json(declarations)}}})},
  };
}

}  // namespace zanvel::chat::request
