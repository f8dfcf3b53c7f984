#include <filesystem>
#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/anthropic/translate.h"
#include "core/provider/chatgpt/translate.h"
#include "core/provider/claude_cli/backend.h"
#include "core/provider/model_reply.h"
#include "core/provider/openai/reply.h"
#include "core/provider/openai/translate.h"
#include "core/provider/selftest/expect.h"
#include "core/provider/vek_signin/auth.h"
#include "core/provider/selftest/vek.h"
#include "core/util/read_file.h"
#include "core/util/scratch_folder.h"
#include "core/util/text.h"
#include "core/util/base64.h"

namespace zanvel::provider {
namespace {

using selftest::Expectations;
using selftest::member_at;

Json roles_of(const Json& body) {
  Json roles = Json::array();
  const Json messages = member_at(body, "/messages");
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

Json parts_of(const Json& chunk) {
  const auto content = model::first_candidate_content(chunk);
  if (!content || !content->is_object() || !content->contains("parts")) return Json::array();
  return (*content)["parts"];
}

Json input_types(const Json& body) {
  Json types = Json::array();
  const Json input = member_at(body, "/input");
  if (!input.is_array()) return types;
  for (const auto& item : input) {
    if (item.is_object() && item.contains("type") && item["type"].is_string()) types.push_back(item["type"]);
  }
  return types;
}

bool reply_parts_hold(Expectations& expect, const std::expected<GeminiReply, ProviderError>& reply,
                      std::string_view service, std::string_view text) {
  if (!expect.expect(reply.has_value(), fmt::format("the {} reply did not translate: {}", service,
                                                    reply ? "" : reply.error().message()))) {
    return false;
  }
  return expect.expect(selftest_vek::check_reply_parts(*reply, text),
                       fmt::format("the {} reply is not a thought, the text {:?} and a call of open_app: {}",
                                   service, text, parts_of(*reply).dump()));
}

std::chrono::system_clock::time_point at_seconds(std::int64_t seconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

}  // namespace

namespace selftest {

bool check_request_translation() {
  Expectations expect("request translation");
  const Json openai = openai_translate::build_request("gpt-4.1", translation_fixture(), ReplyMode::Whole);
  const Json anthropic =
      anthropic_translate::build_request("claude-sonnet-4-5", translation_fixture(), ReplyMode::Whole);
  expect.expect_equal(roles_of(openai), Json{"system", "user", "assistant", "tool"}, "the OpenAI message roles");
  expect.expect_equal(member_at(openai, "/tools/0/function/parameters/type"), "object", "the OpenAI schema type");
  expect.expect_equal(member_at(openai, "/response_format/type"), "json_object", "the OpenAI response format");
  expect.expect_equal(member_at(anthropic, "/tools/0/input_schema/type"), "object", "the Anthropic schema type");
  const Json system = member_at(anthropic, "/system");
  expect.expect(system.is_string() && system.get<std::string>().find("Be brief.") != std::string::npos,
                fmt::format("the Anthropic system text {} lacks \"Be brief.\"", system.dump()));
  expect.expect_equal(roles_of(anthropic), Json{"user", "assistant", "user"}, "the Anthropic message roles");
  return expect.passed();
}

bool check_reply_translation() {
  Expectations expect("reply translation");
  const auto openai = openai_reply::parse_reply(Json::parse(R"({"choices": [{"message": {
      "reasoning_content": "checking", "content": "Done.", "tool_calls": [{"id": "call_1", "type": "function",
      "function": {"name": "open_app", "arguments": "{\"name\":\"Safari\"}"}}]}}]})"));
  const auto anthropic = anthropic_translate::parse_reply(Json::parse(R"({"content": [
      {"type": "thinking", "thinking": "ponder"}, {"type": "text", "text": "Ready."},
      {"type": "tool_use", "id": "tu_1", "name": "open_app", "input": {"name": "Safari"}}]})"));
  reply_parts_hold(expect, openai, "OpenAI", "Done.");
  reply_parts_hold(expect, anthropic, "Anthropic", "Ready.");
  return expect.passed();
}

bool check_claude_fixtures() {
  Expectations expect("Claude fixtures");
  const Json request = Json::parse(R"({
    "systemInstruction": {"parts": [{"text": "Be brief."}, {"text": "Use plain English."}]},
    "contents": [
      {"role": "user", "parts": [{"text": "Hello."}, {"inlineData": {"mimeType": "image/png", "data": "AA=="}}]},
      {"role": "model", "parts": [{"text": "Hidden", "thought": true}, {"text": "Hi."}]},
      {"role": "user", "parts": [{"text": "Reply with OK."}]}],
    "tools": [{"functionDeclarations": [{"name": "lookup"}]}]})");
  const auto rendered = backend_vek_claude::render_prompt("claude-sonnet-5-5", request);
  expect.expect_equal(rendered.prompt, "User: Hello.\nAssistant: Hi.\nUser: Reply with OK.", "the prompt");
  const Json entry_one = Json::parse(
      R"({"type": "oauth", "accounts": [{"dirId": "expired", "signInRequired": true}, {"dirId": "active"}]})");
  const Json entry_two = Json::parse(
      R"({"type": "oauth", "accounts": [{"dirId": "expired", "signInRequired": true}, {"dirId": "../escape"}]})");
  const std::filesystem::path root = "/fixture/vek";
  const auto found = backend_vek_claude::find_sign_in(entry_one, root);
  expect.expect(found && *found == root / "anthropic-subscription-claude" / "active",
                fmt::format("the account folder is {:?}", found ? found->string() : "none"));
  const auto escaped = backend_vek_claude::find_sign_in(entry_two, root);
  expect.expect(!escaped, fmt::format("the account folder {:?} leaves the root", escaped ? escaped->string() : ""));
  const auto success = backend_vek_claude::parse_result(
      R"({"type":"result","subtype":"success","is_error":false,"result":"OK"})");
  expect.expect(success && model::content_text(model::first_candidate_content(*success)) == "OK",
                "the success line does not read as the reply \"OK\"");
  const auto error = backend_vek_claude::parse_result(R"({"type":"result","is_error":true,"result":"Not logged in"})");
  expect.expect(!error, "the error line reads as a reply");
  return expect.passed();
}

bool reply_is_ok(const std::expected<GeminiReply, ProviderError>& result) {
  if (!result) return false;
  return util::trim_whitespace(model::content_text(model::first_candidate_content(*result))) == "OK";
}

}  // namespace selftest

namespace selftest_vek {

bool check_reply_parts(const GeminiReply& reply, std::string_view text) {
  const Json parts = parts_of(reply);
  return parts.is_array() && parts.size() == 3 && member_at(parts[0], "/thought") == true &&
         member_at(parts[1], "/text") == text && member_at(parts[2], "/functionCall/name") == "open_app";
}

std::string fake_access_token(std::int64_t exp) {
  const std::string payload = util::base64_encode(json::write_compact(Json{{"exp", exp}}), util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
  return "fixture." + payload + ".signature";
}

bool is_status_503(const vek_chatgpt_events::EventResult& result) {
  const auto* error = std::get_if<ProviderError>(&result);
  return error != nullptr && error->status() == 503;
}

namespace {

void check_chatgpt_request(Expectations& expect) {
  const Json request = Json::parse(R"({
    "systemInstruction": {"parts": [{"text": "Be brief."}]},
    "contents": [
      {"role": "user", "parts": [{"text": "Check the weather."}, {"inlineData": {"mimeType": "image/png", "data": "AA=="}}]},
      {"role": "model", "parts": [{"text": "Checking."}, {"functionCall": {"name": "weather", "args": {"city": "Oslo"}}}]},
      {"role": "user", "parts": [{"functionResponse": {"name": "weather", "response": {"temp": 1}}}]}],
    "tools": [{"functionDeclarations": [{"name": "weather", "description": "Check weather", "parameters": {"type": "OBJECT"}}]}]})");
  const Json body = vek_chatgpt_translate::build_request("gpt-6-luna", request);
  expect.expect_equal(member_at(body, "/instructions"), "Be brief.", "the instructions");
  expect.expect_equal(input_types(body), Json{"message", "message", "function_call", "function_call_output"},
                      "the input item types");
  expect.expect_equal(member_at(body, "/input/2/call_id"), "call_1_weather", "the call's id");
  expect.expect_equal(member_at(body, "/input/3/call_id"), "call_1_weather", "the call result's id");
  expect.expect_equal(member_at(body, "/tools/0/strict"), false, "the tool's strict flag");
}

void check_chatgpt_events(Expectations& expect) {
  const char* lines[] = {
      "event: response.output_text.delta",
      R"(data: {"type":"response.output_text.delta","delta":"All "})",
      R"(data: {"type":"response.output_text.delta","delta":"set."})",
      R"(data: {"type":"response.output_item.done","item":{"type":"function_call","call_id":"call_2_weather","name":"weather","arguments":"{\"city\":\"Oslo\"}"}})",
      R"(data: {"type":"response.completed","response":{"usage":{"input_tokens":10,"output_tokens":5,"total_tokens":15}}})",
  };
  bool completed = false;
  Json parts = Json::array();
  Json total;
  for (const char* line : lines) {
    auto result = vek_chatgpt_events::parse_event(completed, line);
    if (const auto* error = std::get_if<ProviderError>(&result)) {
      expect.expect(false, fmt::format("the line {:?} failed: {}", line, error->message()));
      return;
    }
    const auto* chunk = std::get_if<Json>(&result);
    if (chunk == nullptr) continue;
    for (const auto& part : parts_of(*chunk)) parts.push_back(part);
    const Json count = member_at(*chunk, "/usageMetadata/totalTokenCount");
    if (count.is_number_integer()) total = count;
  }
  const Json content = {{"parts", parts}};
  expect.expect(completed, "the stream was not marked completed");
  expect.expect(parts.size() == 3, fmt::format("the events gave the parts {}", parts.dump()));
  expect.expect_equal(model::content_text(&content), "All set.", "the joined text");
  expect.expect_equal(total, 15, "the total token count");
  const auto failed = vek_chatgpt_events::parse_event(
      completed, R"(data: {"type":"response.failed","response":{"error":{"message":"Unavailable","status":503}}})");
  expect.expect(is_status_503(failed), "the failed response did not give an error with the status 503");
}

}  // namespace

bool check_chatgpt_fixtures() {
  Expectations expect("ChatGPT fixtures");
  check_chatgpt_request(expect);
  check_chatgpt_events(expect);
  return expect.passed();
}

bool check_chatgpt_renewal() {
  Expectations expect("ChatGPT sign-in renewal");
  const auto folder = util::ScratchFolder::create_temporary("zanvel-vek-");
  if (!expect.expect(folder.has_value(), "creating the temporary folder failed")) return false;
  Json entry = {{"type", "oauth"},      {"access", fake_access_token(970)}, {"refresh", "pre-renewal"},
                {"accountId", "fixture"}, {"expires", 2000000.0},           {"extra", true}};
  const auto sign_in = vek_auth::read_oauth_entry(entry);
  if (!expect.expect(sign_in.has_value(), "the sign-in entry did not read")) return false;
  if (!expect.expect(vek_auth::token_expired(*sign_in, at_seconds(1000)), "a token of exp 970 is not due at 1000 s")) {
    return false;
  }
  const Json file = {{"google", {{"nested", Json::array({Json{{"chatgpt-subscription", {{"x", "}\""}}}}, true})}}},
                     {"chatgpt-subscription", entry},
                     {"other", {{"opaque", "unchanged"}}}};
  const auto path = folder->path() / "auth.json";
  if (!expect.expect(static_cast<bool>(std::ofstream(path) << json::write_compact(file)), "writing auth.json failed")) {
    return false;
  }
  const auto renewed = vek_auth::save_chatgpt_signin(path, fake_access_token(1100), "rolled-over", 3000000.0);
  if (!expect.expect(renewed.has_value(),
                     fmt::format("saving the renewal failed: {}", renewed ? "" : renewed.error().message()))) {
    return false;
  }
  const auto written = json::parse_sorted(util::read_whole_file(path).value_or(""));
  if (!expect.expect(written.has_value(), "auth.json does not read back as JSON")) return false;
  expect.expect(!vek_auth::token_expired(*renewed, at_seconds(1000)), "the renewed token is due at 1000 s");
  expect.expect(vek_auth::token_expired(*renewed, at_seconds(1041)), "the renewed token is not due at 1041 s");
  expect.expect_equal(renewed->refresh, "rolled-over", "the renewed refresh token");
  expect.expect_equal(member_at(*written, "/other/opaque"), "unchanged", "the other record");
  expect.expect_equal(member_at(*written, "/chatgpt-subscription/extra"), true, "the entry's extra member");
  return expect.passed();
}

}  // namespace selftest_vek
}  // namespace zanvel::provider
