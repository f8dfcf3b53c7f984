#include "core/provider/model_reply.h"

#include "core/json/reader.h"
#include "core/util/text.h"

namespace zanvel::provider::model {
namespace {

constexpr std::string_view kFence = "```";

std::optional<Json> parse_object(std::string_view text) {
  auto parsed = json::parse_sorted(text, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// The inside of a fenced block: after the first line feed, up to the last fence.
std::string_view unfence(std::string_view text) {
  std::size_t line_end = text.find('\n');
  if (line_end != std::string_view::npos) text.remove_prefix(line_end + 1);
  std::size_t closing = text.rfind(kFence);
  if (closing != std::string_view::npos) text = text.substr(0, closing);
  return util::trim_whitespace(text);
}

}  // namespace

std::optional<Json> first_candidate_content(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto candidates = reply.find("candidates");
  if (candidates == reply.end() || !candidates->is_array() || candidates->empty()) return std::nullopt;
  const Json& first = (*candidates)[0];
  if (!first.is_object()) return std::nullopt;
  auto content = first.find("content");
  if (content == first.end()) return std::nullopt;
  return *content;
}

std::string content_text(const Json* content) {
  if (content == nullptr || !content->is_object()) return {};
  auto parts = content->find("parts");
  if (parts == content->end() || !parts->is_array()) return {};
  std::string text;
  for (const Json& part : *parts) {
    if (!part.is_object()) continue;
    auto thought = part.find("thought");
    if (thought != part.end() && thought->is_boolean() && thought->get<bool>()) continue;
    auto piece = part.find("text");
    if (piece != part.end() && piece->is_string()) text += piece->get_ref<const std::string&>();
  }
  return text;
}

std::string content_text(const std::optional<Json>& content) {
  return content_text(content ? &*content : nullptr);
}

std::optional<Json> parse_json_reply(std::string_view text) {
  std::string_view rest = util::trim_whitespace(text);
  if (auto whole = parse_object(rest)) return whole;
  if (rest.size() > 2 && rest.starts_with(kFence)) {
    rest = unfence(rest);
    if (auto fenced = parse_object(rest)) return fenced;
  }
  std::size_t open = rest.find('{');
  std::size_t close = rest.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  return parse_object(rest.substr(open, close - open + 1));
}

std::optional<ProviderError> error_message(const Json& reply, std::string_view label) {
  if (!reply.is_object()) return std::nullopt;
  auto error = reply.find("error");
  if (error == reply.end() || !error->is_object()) return std::nullopt;
  std::string message = "unknown error";
  auto text = error->find("message");
  if (text != error->end() && text->is_string()) message = text->get<std::string>();
  return ProviderError::failed(std::string(label) + ": " + message);
}

std::optional<Json> FunctionCallCursor::next() {
  if (!parts_.is_array()) return std::nullopt;
  while (position_ < parts_.size()) {
    const Json& part = parts_[position_++];
    if (!part.is_object()) continue;
    auto call = part.find("functionCall");
    if (call != part.end()) return *call;
  }
  return std::nullopt;
}

}  // namespace zanvel::provider::model
