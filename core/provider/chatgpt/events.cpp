#include "core/provider/chatgpt/events.h"

#include <limits>

#include "core/json/reader.h"
#include "core/provider/openai_json.h"
#include "core/util/text.h"

namespace zanvel::provider::vek_chatgpt_events {
namespace {

namespace ja = json_access;

Json arguments_object(const Json& item) {
  const std::string* text = ja::string_member(item, "arguments");
  auto parsed = json::parse_sorted(text != nullptr ? std::string_view(*text) : "{}");
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

EventResult function_call_chunk(const Json& event) {
  const Json* item = ja::object_member(event, "item");
  if (item == nullptr) return std::monostate{};
  const std::string* type = ja::string_member(*item, "type");
  const std::string* name = ja::string_member(*item, "name");
  const std::string* call_id = ja::string_member(*item, "call_id");
  if (type == nullptr || *type != "function_call" || name == nullptr || call_id == nullptr) {
    return std::monostate{};
  }
  return reply_from_parts(
      {Json{{"functionCall", {{"id", *call_id}, {"name", *name}, {"args", arguments_object(*item)}}}}});
}

Json usage_member(const Json& usage, std::string_view key) {
  const Json* value = ja::member(usage, key);
  return value != nullptr ? *value : Json();
}

EventResult completed_chunk(const Json* response, bool& completed) {
  completed = true;
  const Json* usage = response != nullptr ? ja::member(*response, "usage") : nullptr;
  if (usage == nullptr) return std::monostate{};
  return Json{{"usageMetadata",
               {{"promptTokenCount", usage_member(*usage, "input_tokens")},
                {"candidatesTokenCount", usage_member(*usage, "output_tokens")},
                {"totalTokenCount", usage_member(*usage, "total_tokens")}}}};
}

std::optional<std::uint16_t> status_of(const Json* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = ja::as_int64(*value);
  if (!number || *number < 0 || *number > std::numeric_limits<std::uint16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*number);
}

ProviderError failure_of(const Json& event, const Json* response) {
  const Json* error = response != nullptr ? ja::member(*response, "error") : nullptr;
  if (error == nullptr) error = ja::member(event, "error");
  if (error == nullptr) error = &event;
  std::string message = "ChatGPT stream failed";
  const Json* details = response != nullptr ? ja::object_member(*response, "incomplete_details") : nullptr;
  if (const std::string* text = ja::string_member(*error, "message")) {
    message = *text;
  } else if (const std::string* reason = details != nullptr ? ja::string_member(*details, "reason") : nullptr) {
    message = *reason;
  }
  const Json* status = ja::member(*error, "status");
  if (status == nullptr) status = ja::member(event, "status");
  return ProviderError::failed(std::move(message), status_of(status));
}

}  // namespace

EventResult parse_event(bool& completed, std::string_view line) {
  if (!line.starts_with("data:")) return std::monostate{};
  auto event = json::parse_sorted(util::trim_whitespace(line.substr(5)));
  if (!event || !event->is_object()) return std::monostate{};
  const Json* response = ja::object_member(*event, "response");
  const std::string* type = ja::string_member(*event, "type");
  if (type == nullptr) return std::monostate{};
  if (*type == "response.output_text.delta") {
    const std::string* delta = ja::nonempty_string_member(*event, "delta");
    if (delta == nullptr) return std::monostate{};
    return reply_from_parts({text_part(*delta)});
  }
  if (*type == "response.output_item.done") return function_call_chunk(*event);
  if (*type == "response.completed") return completed_chunk(response, completed);
  if (*type == "error" || *type == "response.failed" || *type == "response.incomplete") {
    return failure_of(*event, response);
  }
  return std::monostate{};
}

}  // namespace zanvel::provider::vek_chatgpt_events
