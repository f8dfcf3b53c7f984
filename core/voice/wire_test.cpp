#include "core/voice/wire.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/writer.h"

namespace zanvel::voice::wire {
namespace {

using nlohmann::json;

std::vector<std::string> compact(const std::vector<json>& documents) {
  std::vector<std::string> out;
  for (const json& document : documents) {
    out.push_back(::zanvel::json::write_compact(document));
  }
  return out;
}

LiveSessionConfig config_with(std::string language, std::vector<json> tools = {}) {
  return {.instructions = "fixture instruction", .tools = std::move(tools), .voice = "Aoede",
          .language = std::move(language), .holds_turns = false};
}

TEST(BuildSetup, WritesEveryMemberInKeyOrder) {
  const json declaration = {{"description", "d"}, {"name", "look"}};
  const auto setup = build_setup(config_with("en", {declaration}), true, std::nullopt);
  EXPECT_EQ(::zanvel::json::write_compact(setup),
            R"({"setup":{"contextWindowCompression":{"slidingWindow":{}},)"
            R"("generationConfig":{"responseModalities":["AUDIO"],"speechConfig":{"languageCode":"en-US",)"
            R"("voiceConfig":{"prebuiltVoiceConfig":{"voiceName":"Aoede"}}}},)"
            R"("inputAudioTranscription":{"languageCodes":["en-US"]},"model":"models/gemini-4-live",)"
            R"("outputAudioTranscription":{},"realtimeInputConfig":{"automaticActivityDetection":)"
            R"({"silenceDurationMs":30000}},"sessionResumption":{},)"
            R"("systemInstruction":{"parts":[{"text":"fixture instruction"}]},)"
            R"("tools":[{"googleSearch":{}},{"functionDeclarations":[{"description":"d","name":"look"}]}]}})");
}

TEST(BuildSetup, LanguageToolsTurnsAndResumptionCases) {
  struct Case {
    const char* name;
    std::string language;
    bool with_tools;
    bool holds_turns;
    std::optional<std::string> handle;
    json speech_config;
    json language_codes;
    json tools;
    json resumption;
  };
  const json voice = {{"prebuiltVoiceConfig", {{"voiceName", "Aoede"}}}};
  const json declaration = {{"name", "look"}};
  const Case cases[] = {
      {"auto keeps its word", "auto", false, false, std::nullopt, {{"voiceConfig", voice}}, {"auto"},
       json::array({{{"googleSearch", json::object()}}}), json::object()},
      {"unknown code is sent unchanged", " xx-YY ", false, false, std::nullopt, {{"voiceConfig", voice}},
       {" xx-YY "}, json::array({{{"googleSearch", json::object()}}}), json::object()},
      {"regional code", "pt", true, false, "h-1", {{"languageCode", "pt-BR"}, {"voiceConfig", voice}},
       {"pt-BR"}, json::array({{{"googleSearch", json::object()}}, {{"functionDeclarations", {declaration}}}}),
       {{"handle", "h-1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = config_with(c.language, c.with_tools ? std::vector<json>{declaration} : std::vector<json>{});
    const json setup = build_setup(config, c.holds_turns, c.handle)["setup"];
    EXPECT_EQ(setup["generationConfig"]["speechConfig"], c.speech_config);
    EXPECT_EQ(setup["inputAudioTranscription"]["languageCodes"], c.language_codes);
    EXPECT_EQ(setup["tools"], c.tools);
    EXPECT_EQ(setup["sessionResumption"], c.resumption);
    EXPECT_FALSE(setup.contains("realtimeInputConfig"));
  }
  const json held = build_setup(config_with("en"), true, std::nullopt)["setup"];
  const json& silence = held["realtimeInputConfig"]["automaticActivityDetection"]["silenceDurationMs"];
  EXPECT_TRUE(silence.is_number_integer());
  EXPECT_EQ(silence, 30000);
}

TEST(Encode, EveryCommandBecomesItsFrames) {
  const json response = {{"id", "call-1"}, {"name", "look_at_screen"}, {"response", {{"status", "ok"}}},
                         {"scheduling", "WHEN_IDLE"}};
  struct Case {
    const char* name;
    LiveCommand command;
    std::vector<std::string> frames;
  };
  const std::string screenshot_turn =
      R"({"clientContent":{"turnComplete":true,"turns":[{"parts":[{"inlineData":{"data":"AQI=","mimeType":"image/jpeg"}},)"
      R"({"text":")" + std::string(kScreenshotNote) + R"("}],"role":"user"}]}})";
  const Case cases[] = {
      {"audio", command::Audio{std::string("\x01\x00\xff\xff", 4)},
       {R"({"realtimeInput":{"audio":{"data":"AQD//w==","mimeType":"audio/pcm;rate=16000"}}})"}},
      {"video", command::VideoFrame{"\x01\x02"},
       {R"({"realtimeInput":{"video":{"data":"AQI=","mimeType":"image/jpeg"}}})"}},
      {"image with note", command::ImageContext{"\x01\x02", "the note"},
       {R"({"clientContent":{"turnComplete":false,"turns":[{"parts":[{"inlineData":{"data":"AQI=","mimeType":"image/jpeg"}},{"text":"the note"}],"role":"user"}]}})"}},
      {"image without note", command::ImageContext{"\x01\x02", ""},
       {R"({"clientContent":{"turnComplete":false,"turns":[{"parts":[{"inlineData":{"data":"AQI=","mimeType":"image/jpeg"}}],"role":"user"}]}})"}},
      {"empty image", command::ImageContext{"", "note"}, {}},
      {"text", command::Text{"Hello"}, {R"({"realtimeInput":{"text":"Hello"}})"}},
      {"empty text", command::Text{""}, {R"({"realtimeInput":{"text":""}})"}},
      {"context", command::ContextText{"remember"},
       {R"({"clientContent":{"turnComplete":false,"turns":[{"parts":[{"text":"remember"}],"role":"user"}]}})"}},
      {"empty context", command::ContextText{""}, {}},
      {"tool response", command::ToolResponse{std::nullopt, {response}},
       {R"({"toolResponse":{"functionResponses":[{"id":"call-1","name":"look_at_screen","response":{"status":"ok"},"scheduling":"WHEN_IDLE"}]}})"}},
      {"tool response with screenshot", command::ToolResponse{"\x01\x02", {response, {{"id", "call-2"}}}},
       {R"({"toolResponse":{"functionResponses":[{"id":"call-1","name":"look_at_screen","response":{"status":"ok"},"scheduling":"SILENT"},{"id":"call-2","scheduling":"SILENT"}]}})",
        screenshot_turn}},
      {"screenshot without responses", command::ToolResponse{"\x01\x02", {}},
       {R"({"toolResponse":{"functionResponses":[]}})"}},
      {"reconnect", command::Reconnect{}, {}},
  };
  for (const Case& c : cases) {
    EncoderFlags flags;
    EXPECT_EQ(compact(encode(c.command, flags)), c.frames) << c.name;
  }
}

TEST(Encode, AudioStreamEndWaitsForSpeechAndAudioCancelsTheWait) {
  EncoderFlags flags;
  EXPECT_TRUE(encode(command::AudioStreamEnd{}, flags).empty());
  EXPECT_TRUE(flags.stream_end_deferred);
  encode(command::Audio{"\x01\x02"}, flags);
  EXPECT_FALSE(flags.stream_end_deferred);

  flags.activity_in_progress = true;
  EXPECT_EQ(compact(encode(command::AudioStreamEnd{}, flags)),
            std::vector<std::string>{R"({"realtimeInput":{"audioStreamEnd":true}})"});
  EXPECT_FALSE(flags.stream_end_deferred);
}

TEST(DecodeFrame, ReadsTheMembersInTheFixedOrder) {
  // The 290-character message of the live self-test.
  const std::string message =
      R"({"toolCallCancellation":{"ids":["call-2"]},"serverContent":{"interrupted":true,"outputTranscription":)"
      R"({"text":"Hello back"},"groundingMetadata":{"webSearchQueries":["fixture"]},"modelTurn":{"parts":)"
      R"([{"inlineData":{"mimeType":"audio/pcm;rate=24000","data":"AAEC/w=="}}]},"turnComplete":true}})";
  ASSERT_EQ(message.size(), 290u);
  const std::vector<LiveServerMessage> expected = {
      LiveEvent{event::ToolCallsCancelled{{"call-2"}}}, LiveEvent{event::Interrupted{}},
      LiveEvent{event::OutputTranscript{"Hello back"}}, LiveEvent{event::WebSearches{{"fixture"}}},
      LiveEvent{event::Audio{std::string("\x00\x01\x02\xff", 4)}}, LiveEvent{event::TurnComplete{}}};
  EXPECT_EQ(decode_frame(message), expected);

  const std::string three =
      R"({"serverContent":{"inputTranscription":{"text":"Look"}},"toolCall":{"functionCalls":)"
      R"([{"args":{},"id":"call-1","name":"look_at_screen"}]},"voiceActivity":{"type":"ACTIVITY_END"}})";
  const json call = {{"args", json::object()}, {"id", "call-1"}, {"name", "look_at_screen"}};
  EXPECT_EQ(decode_frame(three), (std::vector<LiveServerMessage>{LiveEvent{event::ActivityEnded{}},
                                                                 LiveEvent{event::ToolCalls{{call}}},
                                                                 LiveEvent{event::InputTranscript{"Look"}}}));
}

TEST(DecodeFrame, SessionMessagesAndMalformedParts) {
  using Messages = std::vector<LiveServerMessage>;
  struct Case {
    const char* frame;
    Messages messages;
  };
  const Case cases[] = {
      {R"({"setupComplete":{}})", {server::SetupComplete{}}},
      {R"({"setupComplete":null,"sessionResumptionUpdate":{"newHandle":"h","resumable":true}})",
       {server::SetupComplete{}, server::ResumptionHandle{"h"}}},
      {R"({"sessionResumptionUpdate":{"newHandle":"h","resumable":false}})", {}},
      {R"({"sessionResumptionUpdate":{"newHandle":"","resumable":true}})", {}},
      {R"({"goAway":{},"setupComplete":{},"serverContent":{"turnComplete":true}})",
       {server::SetupComplete{}, server::GoAway{}}},
      {R"({"voiceActivity":{"type":"ACTIVITY_START"}})", {server::ActivityStart{}}},
      {R"({"voiceActivity":{"type":"SOMETHING"}})", {}},
      {R"({"toolCall":{"functionCalls":[]}})", {LiveEvent{event::ToolCalls{}}}},
      {R"({"toolCall":{"functionCalls":[{"id":"a"},3]},"serverContent":{"turnComplete":true}})",
       {LiveEvent{event::TurnComplete{}}}},
      {R"({"toolCallCancellation":{"ids":[]}})", {LiveEvent{event::ToolCallsCancelled{}}}},
      {R"({"toolCallCancellation":{"ids":["a",1]}})", {}},
      {R"({"serverContent":{"inputTranscription":{"text":""},"groundingMetadata":{"webSearchQueries":[]}}})",
       {LiveEvent{event::InputTranscript{""}}}},
      {R"({"serverContent":{"modelTurn":{"parts":[{"text":"hi"},{"inlineData":{"data":"AAE"}},)"
       R"({"inlineData":{"data":"AAF="}},{"inlineData":{"data":"AAE="}}]}}})",
       {LiveEvent{event::Audio{std::string("\x00\x01", 2)}}}},
      {R"({"serverContent":"text"})", {}},
      {R"({"serverContent":{"outputTranscription":)", {}},
      {"hello", {}},
      {R"([{"setupComplete":{}}])", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_frame(c.frame), c.messages) << c.frame;
  }
}

TEST(ServerMessageEq, ComparesVariantsAndPayloads) {
  EXPECT_TRUE(server_message_eq(event::Ready{false}, event::SessionReady{false}));
  EXPECT_FALSE(server_message_eq(event::Ready{false}, event::Ready{true}));
  EXPECT_FALSE(server_message_eq(event::Interrupted{}, event::TurnComplete{}));
  EXPECT_TRUE(server_message_eq(event::ToolCalls{{{{"a", 1}, {"b", {1, 2}}}}},
                                event::ToolCalls{{json::parse(R"({"b":[1,2],"a":1})")}}));
  EXPECT_FALSE(server_message_eq(event::ToolCalls{{{{"a", 1}}}}, event::ToolCalls{{{{"a", 1.5}}}}));
  EXPECT_TRUE(server_message_eq(event::Closed{LiveError::usage_limit()}, event::Ended{LiveEndReason::usage_limit()}));
  EXPECT_FALSE(server_message_eq(event::Ended{LiveEndReason::closed(1000)}, event::Ended{LiveEndReason::closed(1006)}));
  EXPECT_FALSE(server_message_eq(event::Ended{LiveEndReason::refused(401)}, event::Ended{LiveEndReason::closed(401)}));
}

TEST(LiveEndReason, ShowsTheConnectionTexts) {
  EXPECT_EQ(LiveError::refused(401).text(), "Zanvel Cloud refused the Live connection (401).");
  EXPECT_EQ(LiveError::usage_limit().text(), "You've used today's Zanvel Cloud usage. It resets at midnight UTC.");
  EXPECT_EQ(LiveError::rejected("policy").text(), "policy");
  EXPECT_EQ(LiveError::closed(1006).text(), "Zanvel Cloud Live connection closed (1006)");
  EXPECT_EQ(LiveError::request_failed("invalid Live URL").text(), "Zanvel Cloud Live request failed: invalid Live URL");
  EXPECT_EQ(LiveError::transport_failed("timed out").text(), "Zanvel Cloud Live transport failed: timed out");
}

}  // namespace
}  // namespace zanvel::voice::wire
