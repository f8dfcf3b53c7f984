#include <filesystem>
#include <stdlib.h>

#include <fstream>
#include <utility>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/anthropic_translate.h"
#include "core/provider/chatgpt_translate.h"
#include "core/provider/claude_cli.h"
#include "core/provider/model_reply.h"
#include "core/provider/openai_reply.h"
#include "core/provider/openai_translate.h"
#include "core/provider/vek_auth.h"
#include "core/provider/vek_selftest.h"
#include "core/util/text.h"

namespace zanvel::provider {
namespace {

// The member at an RFC 6901 pointer, or null when it leads nowhere.
Json at(const Json& document, const char* pointer) {
  try {
    return document.at(Json::json_pointer(pointer));
  } catch (const Json::exception&) {
    return Json();
  }
}

std::vector<std::string> roles_of(const Json& body) {
  std::vector<std::string> roles;
  const Json messages = at(body, "/messages");
  if (!messages.is_array()) return roles;
  for (const auto& message : messages) {
    if (message.is_object() && message.contains("role") && message["role"].is_string()) {
      roles.push_back(message["role"]);
    }
  }
  return roles;
}

const Json& translation_fixture() {
  static const Json request = Json::parse(R"({
    "systemInstruction": {"parts": [{"text": "Be brief."}]},
    "contents": [
      {"role": "user", "parts": [{"text": "Open Safari"}, {"inlineData": {"mimeType": "image/jpeg", "data": "AA=="}}]},
      {"role": "model", "parts": [{"functionCall": {"id": "c1", "name": "open_app", "args": {"name": "Safari"}}}]},
      {"role": "user", "parts": [{"functionResponse": {"id": "c1", "name": "open_app", "response": {"status": "ok"}}}]}],
    "tools": [{"functionDeclarations": [{"name": "open_app", "description": "Open an app",
      "parameters": {"type": "OBJECT", "properties": {"name": {"type": "STRING"}}, "required": ["name"]}}]}],
    "generationConfig": {"responseMimeType": "application/json"}})");
  return request;
}

// A fresh folder in the system's temporary folder, removed with its contents when dropped.
class ScratchFolder {
 public:
  static std::optional<ScratchFolder> create() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "zanvel-vek-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return ScratchFolder(pattern);
  }
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

Json parts_of(const Json& chunk) {
  const auto content = model::first_candidate_content(chunk);
  if (!content || !content->is_object() || !content->contains("parts")) return Json::array();
  return (*content)["parts"];
}

}  // namespace

namespace selftest {

bool check_request_translation() {
  const Json openai = openai_translate::build_request("gpt-4.1", translation_fixture(), ReplyMode::Whole);
  const Json anthropic =
      anthropic_translate::build_request("claude-sonnet-4-5", translation_fixture(), ReplyMode::Whole);
  const Json system = at(anthropic, "/system");
  return roles_of(openai) == std::vector<std::string>{"system", "user", "assistant", "tool"} &&
         at(openai, "/tools/0/function/parameters/type") == "object" &&
         at(openai, "/response_format/type") == "json_object" &&
         at(anthropic, "/tools/0/input_schema/type") == "object" && system.is_string() &&
         system.get<std::string>().find("Be brief.") != std::string::npos &&
         roles_of(anthropic) == std::vector<std::string>{"user", "assistant", "user"};
}

bool check_reply_translation() {
  const auto openai = openai_reply::parse_reply(Json::parse(R"({"choices": [{"message": {
      "reasoning_content": "checking", "content": "Done.", "tool_calls": [{"id": "call_1", "type": "function",
      "function": {"name": "open_app", "arguments": "{\"name\":\"Safari\"}"}}]}}]})"));
  const auto anthropic = anthropic_translate::parse_reply(Json::parse(R"({"content": [
      {"type": "thinking", "thinking": "ponder"}, {"type": "text", "text": "Ready."},
      {"type": "tool_use", "id": "tu_1", "name": "open_app", "input": {"name": "Safari"}}]})"));
  return openai && anthropic && selftest_vek::check_reply_parts(*openai, "Done.") &&
         selftest_vek::check_reply_parts(*anthropic, "Ready.");
}

bool check_claude_fixtures() {
  const Json request = Json::parse(R"({
    "systemInstruction": {"parts": [{"text": "Be brief."}, {"text": "Use plain English."}]},
    "contents": [
      {"role": "user", "parts": [{"text": "Hello."}, {"inlineData": {"mimeType": "image/png", "data": "AA=="}}]},
      {"role": "model", "parts": [{"text": "Hidden", "thought": true}, {"text": "Hi."}]},
      {"role": "user", "parts": [{"text": "Reply with OK."}]}],
    "tools": [{"functionDeclarations": [{"name": "lookup"}]}]})");
  const auto rendered = backend_vek_claude::render_prompt("claude-sonnet-5-5", request);
  const Json entry_one = Json::parse(
      R"({"type": "oauth", "accounts": [{"dirId": "expired", "signInRequired": true}, {"dirId": "active"}]})");
  const Json entry_two = Json::parse(
      R"({"type": "oauth", "accounts": [{"dirId": "expired", "signInRequired": true}, {"dirId": "../escape"}]})");
  const std::filesystem::path root = "/fixture/vek";
  const auto found = backend_vek_claude::find_sign_in(entry_one, root);
  const auto success = backend_vek_claude::parse_result(
      R"({"type":"result","subtype":"success","is_error":false,"result":"OK"})");
  const auto error = backend_vek_claude::parse_result(R"({"type":"result","is_error":true,"result":"Not logged in"})");
  return rendered.prompt == "User: Hello.\nAssistant: Hi.\nUser: Reply with OK." && found &&
         *found == root / "anthropic-subscription-claude" / "active" &&
         !backend_vek_claude::find_sign_in(entry_two, root) && success &&
         model::content_text(model::first_candidate_content(*success)) == "OK" && !error;
}

bool reply_is_ok(const std::expected<GeminiReply, ProviderError>& result) {
  if (!result) return false;
  return util::trim_whitespace(model::content_text(model::first_candidate_content(*result))) == "OK";
}

}  // namespace selftest

namespace selftest_vek {

bool check_reply_parts(const GeminiReply& reply, std::string_view text) {
  const Json parts = parts_of(reply);
  return parts.is_array() && parts.size() == 3 && at(parts[0], "/thought") == true &&
         at(parts[1], "/text") == text && at(parts[2], "/functionCall/name") == "open_app";
}

std::string fake_access_token(std::int64_t exp) {
  std::string payload = base64_encode(json::write_compact(Json{{"exp", exp}}));
  while (!payload.empty() && payload.back() == '=') payload.pop_back();
  return "fixture." + payload + ".signature";
}

bool is_status_503(const vek_chatgpt_events::EventResult& result) {
  const auto* error = std::get_if<ProviderError>(&result);
  return error != nullptr && error->status() == 503;
}

bool check_chatgpt_fixtures() {
  const Json request = Json::parse(R"({
    "systemInstruction": {"parts": [{"text": "Be brief."}]},
    "contents": [
      {"role": "user", "parts": [{"text": "Check the weather."}, {"inlineData": {"mimeType": "image/png", "data": "AA=="}}]},
      {"role": "model", "parts": [{"text": "Checking."}, {"functionCall": {"name": "weather", "args": {"city": "Oslo"}}}]},
      {"role": "user", "parts": [{"functionResponse": {"name": "weather", "response": {"temp": 1}}}]}],
    "tools": [{"functionDeclarations": [{"name": "weather", "description": "Check weather", "parameters": {"type": "OBJECT"}}]}]})");
  const Json body = vek_chatgpt_translate::build_request("gpt-6-luna", request);
  std::vector<std::string> types;
  for (const auto& item : at(body, "/input")) {
    if (item.is_object() && item.contains("type") && item["type"].is_string()) types.push_back(item["type"]);
  }
  if (at(body, "/instructions") != "Be brief." ||
      types != std::vector<std::string>{"message", "message", "function_call", "function_call_output"} ||
      at(body, "/input/2/call_id") != "call_1_weather" || at(body, "/input/3/call_id") != "call_1_weather" ||
      at(body, "/tools/0/strict") != false) {
    return false;
  }
  const char* lines[] = {
      "event: response.output_text.delta",
      R"(data: {"type":"response.output_text.delta","delta":"All "})",
      R"(data: {"type":"response.output_text.delta","delta":"set."})",
      R"(data: {"type":"response.output_item.done","item":{"type":"function_call","call_id":"call_2_weather","name":"weather","arguments":"{\"city\":\"Oslo\"}"}})",
      R"(data: {"type":"response.completed","response":{"usage":{"input_tokens":10,"output_tokens":5,"total_tokens":15}}})",
  };
  bool completed = false;
  Json parts = Json::array();
  std::optional<std::int64_t> total;
  for (const char* line : lines) {
    auto result = vek_chatgpt_events::parse_event(completed, line);
    if (std::holds_alternative<ProviderError>(result)) return false;
    const auto* chunk = std::get_if<Json>(&result);
    if (chunk == nullptr) continue;
    for (const auto& part : parts_of(*chunk)) parts.push_back(part);
    const Json count = at(*chunk, "/usageMetadata/totalTokenCount");
    if (count.is_number_integer()) total = count.get<std::int64_t>();
  }
  const Json content = {{"parts", parts}};
  if (!completed || parts.size() != 3 || model::content_text(&content) != "All set." || total != 15) return false;
  return is_status_503(vek_chatgpt_events::parse_event(
      completed, R"(data: {"type":"response.failed","response":{"error":{"message":"Unavailable","status":503}}})"));
}

bool check_chatgpt_renewal() {
  const auto folder = ScratchFolder::create();
  if (!folder) return false;
  const auto at_seconds = [](std::int64_t seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  };
  Json entry = {{"type", "oauth"},      {"access", fake_access_token(970)}, {"refresh", "pre-renewal"},
                {"accountId", "fixture"}, {"expires", 2000000.0},           {"extra", true}};
  const auto sign_in = vek_auth::read_oauth_entry(entry);
  if (!sign_in || !vek_auth::token_expired(*sign_in, at_seconds(1000))) return false;
  const Json file = {{"google", {{"nested", Json::array({Json{{"chatgpt-subscription", {{"x", "}\""}}}}, true})}}},
                     {"chatgpt-subscription", entry},
                     {"other", {{"opaque", "unchanged"}}}};
  const auto path = folder->path() / "auth.json";
  if (!(std::ofstream(path) << json::write_compact(file))) return false;
  const auto renewed = vek_auth::save_chatgpt_signin(path, fake_access_token(1100), "rolled-over", 3000000.0);
  if (!renewed) return false;
  std::ifstream stream(path);
  const auto written = json::parse_sorted(std::string(std::istreambuf_iterator<char>(stream), {}));
  return written && !vek_auth::token_expired(*renewed, at_seconds(1000)) &&
         vek_auth::token_expired(*renewed, at_seconds(1041)) && renewed->refresh == "rolled-over" &&
         at(*written, "/other/opaque") == "unchanged" && at(*written, "/chatgpt-subscription/extra") == true;
}

}  // namespace selftest_vek
}  // namespace zanvel::provider
