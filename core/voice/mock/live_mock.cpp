#include "core/voice/mock/live_mock.h"

#include <string>

#include "core/tools/catalogue.h"
#include "core/voice/wire.h"

namespace zanvel::voice::mock {

namespace {

namespace asio = boost::asio;
using nlohmann::json;
using Step = std::expected<void, LiveMockError>;

// The session's setup for the self-test's configuration, written out member by member.
json expected_setup() {
  json setup = {
      {"model", "models/gemini-4-live"},
      {"generationConfig",
       {{"responseModalities", json::array({"AUDIO"})},
        {"speechConfig", {{"voiceConfig", {{"prebuiltVoiceConfig", {{"voiceName", "Aoede"}}}}}, {"languageCode", "en-US"}}}}},
      {"systemInstruction", {{"parts", json::array({{{"text", "fixture instruction"}}})}}},
      {"tools", json::array({{{"googleSearch", json::object()}},
                             {{"functionDeclarations", json(selftest_tool_declarations())}}})},
      {"inputAudioTranscription", {{"languageCodes", json::array({"en-US"})}}},
      {"outputAudioTranscription", json::object()},
      {"contextWindowCompression", {{"slidingWindow", json::object()}}},
      {"sessionResumption", json::object()},
      {"realtimeInputConfig", {{"automaticActivityDetection", {{"silenceDurationMs", 30000u}}}}},
  };
  return {{"setup", std::move(setup)}};
}

json parse_fixed(std::string_view text) { return json::parse(text); }

bool screenshot_turn_holds(const json& message) {
  const auto at = [&](const char* pointer) -> const json* {
    const json::json_pointer path(pointer);
    return message.contains(path) ? &message.at(path) : nullptr;
  };
  const json* complete = at("/clientContent/turnComplete");
  const json* role = at("/clientContent/turns/0/role");
  const json* image = at("/clientContent/turns/0/parts/0/inlineData");
  const json* note = at("/clientContent/turns/0/parts/1/text");
  return complete && *complete == true && role && *role == "user" && image &&
         json_strictly_equal(*image, parse_fixed(R"({"mimeType":"image/jpeg","data":"AQI="})")) && note &&
         note->is_string() && note->get<std::string>().starts_with("[screenshot]");
}

asio::awaitable<Step> expect_screenshot_turn(MockStream& stream) {
  constexpr std::string_view label = "screenshot user turn";
  auto message = co_await read_json(stream, label);
  if (!message) {
    co_return std::unexpected(message.error());
  }
  if (!screenshot_turn_holds(*message)) {
    co_return std::unexpected(LiveMockError::unexpected(label));
  }
  co_return Step{};
}

asio::awaitable<Step> expect_normal_close(MockStream& stream) {
  const MockMessage message = co_await read_message(stream);
  if (message.kind != MockMessage::Kind::Close || message.close_code != 1000) {
    co_return std::unexpected(LiveMockError::unexpected("normal close"));
  }
  co_return Step{};
}

// The messages the mock sends, in script order: setupComplete, the speech start, the three-member
// message, the cut-off text and the 290-character message.
const std::string& scripted(std::size_t index) {
  static const std::string kMessages[] = {
      json_text_message(parse_fixed(R"({"setupComplete":{}})")),
      json_text_message(parse_fixed(R"({"voiceActivity":{"type":"ACTIVITY_START"}})")),
      json_text_message(parse_fixed(
          R"({"serverContent":{"inputTranscription":{"text":"Look"}},"toolCall":{"functionCalls":[{"args":{},"id":"call-1","name":"look_at_screen"}]},"voiceActivity":{"type":"ACTIVITY_END"}})")),
      R"({"serverContent":{"outputTranscription":)",
      R"({"toolCallCancellation":{"ids":["call-2"]},"serverContent":{"interrupted":true,"outputTranscription":{"text":"Hello back"},"groundingMetadata":{"webSearchQueries":["fixture"]},"modelTurn":{"parts":[{"inlineData":{"mimeType":"audio/pcm;rate=24000","data":"AAEC/w=="}}]},"turnComplete":true}})",
  };
  return kMessages[index];
}

asio::awaitable<Step> play_script(MockStream& stream) {
  struct Expectation {
    std::string_view json;
    std::string_view label;
  };
  static constexpr Expectation kBeforeSpeech[] = {
      {R"({"realtimeInput":{"text":"Hello"}})", "text turn"},
      {R"({"realtimeInput":{"audio":{"mimeType":"audio/pcm;rate=16000","data":"AQD//w=="}}})", "input PCM"},
      {R"({"clientContent":{"turns":[{"role":"user","parts":[{"text":"remember"}]}],"turnComplete":false}})",
       "context before activity"},
  };
  const json setup = expected_setup();
  if (auto step = co_await expect_json(stream, setup, "Swift setup fixture"); !step) co_return step;
  if (auto step = co_await send_message(stream, scripted(0)); !step) co_return step;
  for (const Expectation& expectation : kBeforeSpeech) {
    const json expected = parse_fixed(expectation.json);
    if (auto step = co_await expect_json(stream, expected, expectation.label); !step) co_return step;
  }
  if (auto step = co_await send_message(stream, scripted(1)); !step) co_return step;
  const json stream_end = parse_fixed(R"({"realtimeInput":{"audioStreamEnd":true}})");
  if (auto step = co_await expect_json(stream, stream_end, "deferred audio stream end"); !step) co_return step;
  if (auto step = co_await send_message(stream, scripted(2)); !step) co_return step;
  const json silent = parse_fixed(
      R"({"toolResponse":{"functionResponses":[{"id":"call-1","name":"look_at_screen","response":{"status":"ok"},"scheduling":"SILENT"}]}})");
  if (auto step = co_await expect_json(stream, silent, "silent tool response"); !step) co_return step;
  if (auto step = co_await expect_screenshot_turn(stream); !step) co_return step;
  if (auto step = co_await send_message(stream, scripted(3)); !step) co_return step;
  if (auto step = co_await send_message(stream, scripted(4)); !step) co_return step;
  co_return co_await expect_normal_close(stream);
}

}  // namespace

std::vector<json> selftest_tool_declarations() {
  return tools::declarations::build_tool_declarations(
      {.platform = tools::declarations::HostPlatform::Linux, .voice = true, .agent_sessions = true, .coding_agents = true});
}

bool check_live_upgrade(const UpgradeRequest& request) {
  const std::string_view target = request.target();
  const std::string_view path = target.substr(0, target.find('?'));
  auto authorization = request.find(boost::beast::http::field::authorization);
  if (path != "/v1/live" || authorization == request.end()) {
    return false;
  }
  const std::string_view value = authorization->value();
  for (const unsigned char c : value) {
    if (c < 0x20 || c > 0x7E) {
      return false;
    }
  }
  return value == "Bearer " + std::string(LIVE_TEST_IDENTITY);
}

asio::awaitable<std::expected<void, LiveMockError>> serve_live_mock(asio::ip::tcp::acceptor& listener) {
  auto stream = co_await serve_handshake(listener, check_live_upgrade);
  if (!stream) {
    co_return std::unexpected(stream.error());
  }
  co_return co_await play_script(**stream);
}

}  // namespace zanvel::voice::mock
