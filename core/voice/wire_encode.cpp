#include <utility>

#include "core/util/base64.h"
#include "core/voice/languages.h"
#include "core/voice/wire.h"

namespace zanvel::voice::wire {

namespace {

using nlohmann::json;

json media(std::string_view mime_type, std::string_view bytes) {
  return {{"data", util::base64_encode(bytes)}, {"mimeType", std::string(mime_type)}};
}

json user_turn(json parts, bool turn_complete) {
  json turn = {{"parts", std::move(parts)}, {"role", "user"}};
  return {{"clientContent", {{"turnComplete", turn_complete}, {"turns", json::array({std::move(turn)})}}}};
}

json realtime_input(json input) { return {{"realtimeInput", std::move(input)}}; }

json tool_response(json responses) {
  return {{"toolResponse", {{"functionResponses", std::move(responses)}}}};
}

struct Encoder {
  EncoderFlags& flags;

  std::vector<json> operator()(const command::Audio& audio) const {
    flags.stream_end_deferred = false;
    return {realtime_input({{"audio", media("audio/pcm;rate=16000", audio.pcm)}})};
  }
  std::vector<json> operator()(const command::AudioStreamEnd&) const {
    if (!flags.activity_in_progress) {
      flags.stream_end_deferred = true;
      return {};
    }
    return {realtime_input({{"audioStreamEnd", true}})};
  }
  std::vector<json> operator()(const command::VideoFrame& frame) const {
    return {realtime_input({{"video", media("image/jpeg", frame.jpeg)}})};
  }
  std::vector<json> operator()(const command::ImageContext& image) const {
    if (image.jpeg.empty()) {
      return {};
    }
    json parts = json::array({{{"inlineData", media("image/jpeg", image.jpeg)}}});
    if (!image.note.empty()) {
      parts.push_back({{"text", image.note}});
    }
    return {user_turn(std::move(parts), false)};
  }
  std::vector<json> operator()(const command::Text& text) const {
    return {realtime_input({{"text", text.text}})};
  }
  std::vector<json> operator()(const command::ContextText& text) const {
    if (text.text.empty()) {
      return {};
    }
    return {user_turn(json::array({{{"text", text.text}}}), false)};
  }
  std::vector<json> operator()(const command::ToolResponse& response) const {
    if (!response.screenshot || response.responses.empty()) {
      return {tool_response(json(response.responses))};
    }
    json silent = json::array();
    for (json item : response.responses) {
      if (item.is_object()) {
        item["scheduling"] = "SILENT";
      }
      silent.push_back(std::move(item));
    }
    json picture = json::array({{{"inlineData", media("image/jpeg", *response.screenshot)}},
                                {{"text", kScreenshotNote}}});
    return {tool_response(std::move(silent)), user_turn(std::move(picture), true)};
  }
  std::vector<json> operator()(const command::Reconnect&) const { return {}; }
};

}  // namespace

json build_setup(const LiveSessionConfig& config, bool holds_turns,
                 const std::optional<std::string>& resumption_handle) {
  const auto language = live::normalize_language(config.language);
  json speech = {{"voiceConfig", {{"prebuiltVoiceConfig", {{"voiceName", config.voice}}}}}};
  if (language) {
    speech["languageCode"] = std::string(*language);
  }
  json tools = json::array({{{"googleSearch", json::object()}}});
  if (!config.tools.empty()) {
    tools.push_back({{"functionDeclarations", json(config.tools)}});
  }
  json setup = {
      {"contextWindowCompression", {{"slidingWindow", json::object()}}},
      {"generationConfig", {{"responseModalities", json::array({"AUDIO"})}, {"speechConfig", std::move(speech)}}},
      {"inputAudioTranscription",
       {{"languageCodes", json::array({language ? std::string(*language) : config.language})}}},
      {"model", "models/" + std::string(kLiveModel)},
      {"outputAudioTranscription", json::object()},
      {"sessionResumption", resumption_handle ? json{{"handle", *resumption_handle}} : json::object()},
      {"systemInstruction", {{"parts", json::array({{{"text", config.instructions}}})}}},
      {"tools", std::move(tools)},
  };
  if (holds_turns) {
    setup["realtimeInputConfig"] = {{"automaticActivityDetection", {{"silenceDurationMs", 30000}}}};
  }
  return {{"setup", std::move(setup)}};
}

std::vector<json> encode(const LiveCommand& command, EncoderFlags& flags) {
  return std::visit(Encoder{flags}, command);
}

}  // namespace zanvel::voice::wire
