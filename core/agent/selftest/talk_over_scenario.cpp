#include <array>
#include <memory>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/agent/selftest/scenario_doubles.h"
#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"
#include "core/agent/talk_over.h"
#include "core/files/unicode_text.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kPrompt = "Tell me a long story about the fjords of Norway.";
constexpr std::string_view kStory = "The fjords of Norway were carved by glaciers over thousands of years.";
constexpr std::string_view kQuestion = "Stop, what is two plus two?";
// Two 16-bit samples 3072 and 6144, little-endian, in Base64.
constexpr std::string_view kStoryAudio = "AAwAGA==";
constexpr int kExchangeWaits = 3;

struct RuleRow {
  std::string_view heard;
  std::string_view reply;
  bool new_speech;
};

constexpr std::array<RuleRow, 4> kRuleRows{{
    {"digital", "Let me spin you a yarn about digital pioneers", false},
    {"weaving a mad", "weaving tales of mainframes, a mad symphony of logic gates", false},
    {"And the money up button should not get up.",
     "I keep talking for several seconds, and the microphone should not hear me at all.", false},
    {"Stop, what's two plus two?", "The fjords of Norway were carved by glaciers over thousands of years", true},
}};

bool pure_rules_hold() {
  for (const RuleRow& row : kRuleRows) {
    if (talk_over::is_new_speech(row.heard, row.reply) != row.new_speech) return false;
  }
  return true;
}

Json story_audio_part() {
  return {{"inlineData", {{"mimeType", "audio/pcm;rate=24000"}, {"data", kStoryAudio}}}};
}

Json story_start() {
  return {{"serverContent",
           {{"modelTurn", {{"parts", Json::array({story_audio_part()})}}}, {"outputTranscription", {{"text", kStory}}}}}};
}

Json story_end() {
  return {{"serverContent", {{"modelTurn", {{"parts", Json::array({story_audio_part()})}}}, {"turnComplete", true}}}};
}

asio::awaitable<ScenarioResult> talk_over_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  if (auto prompt = co_await recv_json(*session, "talk-over prompt"); !prompt) co_return std::unexpected(prompt.error());
  const Json start = story_start();
  if (auto sent = co_await send_json(*session, start); !sent) co_return sent;
  auto replayed = co_await recv_json(*session, "talk-over replayed audio");
  if (!replayed) co_return std::unexpected(replayed.error());
  if (!has_value_at(*replayed, "/realtimeInput/audio/data")) co_return check(false, "talk-over replayed audio chunk");
  const Json end = story_end();
  if (auto sent = co_await send_json(*session, end); !sent) co_return sent;
  const Json answer = server_turn(kQuestion, "Four.");
  if (auto sent = co_await send_json(*session, answer); !sent) co_return sent;
  co_return co_await finish(*session);
}

asio::awaitable<void> yield_once() {
  auto executor = co_await asio::this_coro::executor;
  co_await asio::post(executor, asio::use_awaitable);
}

// Up to three exchanges; true when one of her replies says "four".
asio::awaitable<std::expected<bool, ScenarioError>> answered_four(StartedAgent& agent) {
  for (int wait = 0; wait < kExchangeWaits; ++wait) {
    auto exchange = co_await expect_event(agent.notices, "talk-over exchange", &is_notice<notice::Exchange>);
    if (!exchange) co_return std::unexpected(exchange.error());
    if (files::to_lower(std::get<notice::Exchange>(*exchange).reply).find("four") != std::string::npos) co_return true;
  }
  co_return false;
}

asio::awaitable<ScenarioResult> talk_over_client(std::shared_ptr<StartedAgent> agent) {
  send(*agent, command::StartConversation{});
  if (auto ready = co_await expect_event(agent->notices, "talk-over ready", &is_notice<notice::SessionReady>); !ready) {
    co_return std::unexpected(ready.error());
  }
  send(*agent, command::UserText{std::string(kPrompt)});
  auto sound = co_await expect_event(agent->notices, "talk-over first sound", &is_notice<notice::FirstSoundLatency>);
  if (!sound) co_return std::unexpected(sound.error());
  send(*agent, command::MicChunk{tone_pcm(16000)});
  co_await yield_once();
  send(*agent, command::MicChunk{tone_pcm(16000)});
  auto answered = co_await answered_four(*agent);
  if (!answered) co_return std::unexpected(answered.error());
  send(*agent, command::EndConversation{"done"});
  if (auto ended = co_await expect_event(agent->notices, "talk-over ended", &is_notice<notice::ConversationEnded>);
      !ended) {
    co_return std::unexpected(ended.error());
  }
  (void)co_await agent->handle.shutdown();
  co_return check(*answered, "talk-over answered four");
}

asio::awaitable<ScenarioResult> talk_over_body(ScenarioPlace place) {
  if (auto rules = check(pure_rules_hold(), "talks_over pure rules"); !rules) co_return rules;
  AgentOptions options{.transcriber = std::make_shared<ScriptedTranscriber>(std::string(kQuestion))};
  co_return co_await run_conversation(place, "talk-over", std::move(options), &talk_over_mock, &talk_over_client);
}

}  // namespace

asio::awaitable<bool> talk_over_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("talk-over", std::move(context.home), &talk_over_body);
}

}  // namespace zanvel::agent::selftest
