#include <utility>

#include "core/json/reader.h"
#include "core/util/base64.h"
#include "core/voice/wire.h"

namespace zanvel::voice::wire {

namespace {

using nlohmann::json;

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) {
    return nullptr;
  }
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* text_member(const json& object, std::string_view key) {
  const json* value = member(object, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

bool is_true(const json* value) { return value && value->is_boolean() && value->get<bool>(); }

// Every element a text; none when any is not.
std::optional<std::vector<std::string>> texts(const json* list) {
  if (!list || !list->is_array()) {
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (const json& item : *list) {
    if (!item.is_string()) {
      return std::nullopt;
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Only canonical standard base64 with padding: the text must be what its bytes encode to.
std::optional<std::string> decode_base64(const std::string& text) {
  auto bytes = util::base64_decode(text);
  if (!bytes || util::base64_encode(*bytes) != text) {
    return std::nullopt;
  }
  return bytes;
}

void decode_tool_call(const json& message, std::vector<LiveServerMessage>& out) {
  const json* calls = member(message, "toolCall");
  const json* list = calls ? member(*calls, "functionCalls") : nullptr;
  if (!list || !list->is_array()) {
    return;
  }
  std::vector<json> objects;
  for (const json& call : *list) {
    if (!call.is_object()) {
      return;
    }
    objects.push_back(call);
  }
  out.emplace_back(LiveEvent{event::ToolCalls{std::move(objects)}});
}

void decode_server_content(const json& content, std::vector<LiveServerMessage>& out) {
  if (!content.is_object()) {
    return;
  }
  if (is_true(member(content, "interrupted"))) {
    out.emplace_back(LiveEvent{event::Interrupted{}});
  }
  if (const json* input = member(content, "inputTranscription")) {
    if (const std::string* text = text_member(*input, "text")) {
      out.emplace_back(LiveEvent{event::InputTranscript{*text}});
    }
  }
  if (const json* output = member(content, "outputTranscription")) {
    if (const std::string* text = text_member(*output, "text")) {
      out.emplace_back(LiveEvent{event::OutputTranscript{*text}});
    }
  }
  if (const json* grounding = member(content, "groundingMetadata")) {
    auto queries = texts(member(*grounding, "webSearchQueries"));
    if (queries && !queries->empty()) {
      out.emplace_back(LiveEvent{event::WebSearches{std::move(*queries)}});
    }
  }
  const json* turn = member(content, "modelTurn");
  const json* parts = turn ? member(*turn, "parts") : nullptr;
  if (parts && parts->is_array()) {
    for (const json& part : *parts) {
      const json* inline_data = member(part, "inlineData");
      const std::string* data = inline_data ? text_member(*inline_data, "data") : nullptr;
      if (!data) {
        continue;
      }
      if (auto pcm = decode_base64(*data)) {
        out.emplace_back(LiveEvent{event::Audio{std::move(*pcm)}});
      }
    }
  }
  if (is_true(member(content, "turnComplete"))) {
    out.emplace_back(LiveEvent{event::TurnComplete{}});
  }
}

void decode_object(const json& message, std::vector<LiveServerMessage>& out) {
  if (member(message, "setupComplete")) {
    out.emplace_back(server::SetupComplete{});
  }
  if (const json* update = member(message, "sessionResumptionUpdate")) {
    const std::string* handle = text_member(*update, "newHandle");
    if (is_true(member(*update, "resumable")) && handle && !handle->empty()) {
      out.emplace_back(server::ResumptionHandle{*handle});
    }
  }
  if (member(message, "goAway")) {
    out.emplace_back(server::GoAway{});
    return;
  }
  if (const json* activity = member(message, "voiceActivity")) {
    if (const std::string* type = text_member(*activity, "type")) {
      if (*type == "ACTIVITY_START") {
        out.emplace_back(server::ActivityStart{});
      } else if (*type == "ACTIVITY_END") {
        out.emplace_back(LiveEvent{event::ActivityEnded{}});
      }
    }
  }
  decode_tool_call(message, out);
  if (const json* cancellation = member(message, "toolCallCancellation")) {
    if (auto ids = texts(member(*cancellation, "ids"))) {
      out.emplace_back(LiveEvent{event::ToolCallsCancelled{std::move(*ids)}});
    }
  }
  if (const json* content = member(message, "serverContent")) {
    decode_server_content(*content, out);
  }
}

}  // namespace

std::optional<json> parse_json_object(std::string_view payload) {
  auto parsed = ::zanvel::json::parse_sorted(payload, {.duplicates = ::zanvel::json::DuplicateKeys::KeepLast});
  if (!parsed || !parsed->is_object()) {
    return std::nullopt;
  }
  return std::move(*parsed);
}

std::vector<LiveServerMessage> decode_frame(std::string_view payload) {
  std::vector<LiveServerMessage> out;
  if (auto message = parse_json_object(payload)) {
    decode_object(*message, out);
  }
  return out;
}

json array_from_parts(const std::vector<json>& parts) { return json(parts); }

bool server_message_eq(const LiveEvent& a, const LiveEvent& b) { return a == b; }

}  // namespace zanvel::voice::wire
