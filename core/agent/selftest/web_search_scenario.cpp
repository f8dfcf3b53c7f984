#include <algorithm>
#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenarios.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kSearchAsk =
    "Search the web right now for the latest released version of Bun and answer in one short sentence.";
constexpr std::string_view kGuideAsk = "Check Zanvel's guide for how the talk key works and answer in one short sentence.";
constexpr std::string_view kStatusPath = "/toolResponse/functionResponses/0/response/status";
// Samples 3072, 6144, 3072, 6144 as 16-bit little-endian PCM, in Base64.
constexpr std::string_view kSearchAudio = "AAwAGAAMABg=";

Json search_turn() {
  const Json audio = {{"inlineData", {{"mimeType", "audio/pcm;rate=24000"}, {"data", kSearchAudio}}}};
  return {{"serverContent",
           {{"groundingMetadata", {{"webSearchQueries", Json::array({"latest released version of Bun"})}}},
            {"inputTranscription", {{"text", "Search the web for Bun."}}},
            {"outputTranscription", {{"text", "The latest released version of Bun is 1.4."}}},
            {"modelTurn", {{"parts", Json::array({audio})}}},
            {"turnComplete", true}}}};
}

asio::awaitable<ScenarioResult> web_search_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  if (auto first = co_await recv_json(*session, "web-search prompt 1"); !first) co_return std::unexpected(first.error());
  const Json searched = search_turn();
  if (auto sent = co_await send_json(*session, searched); !sent) co_return sent;
  if (auto second = co_await recv_json(*session, "web-search prompt 2"); !second) {
    co_return std::unexpected(second.error());
  }
  const Json guide_call = tool_call("guide-1", "zanvel_guide", {{"topic", "talk"}});
  if (auto sent = co_await send_json(*session, guide_call); !sent) co_return sent;
  auto answer = co_await recv_json(*session, "zanvel_guide response");
  if (!answer) co_return std::unexpected(answer.error());
  if (auto ok = check(text_at(*answer, kStatusPath) == "ok", "zanvel_guide status ok"); !ok) co_return ok;
  const Json guided = server_turn("Check Zanvel's guide for how the talk key works.",
                                  "Tap the talk key to talk, or hold it for push-to-talk.");
  if (auto sent = co_await send_json(*session, guided); !sent) co_return sent;
  co_return co_await finish(*session);
}

bool has_reply(const AgentNotice& event) {
  const auto* exchange = std::get_if<notice::Exchange>(&event);
  return exchange && !exchange->reply.empty();
}

bool assertions_hold(const AgentNotice& first, const AgentNotice& second, const AgentSnapshot& probe) {
  const auto& tools = probe.tool_names;
  return probe.reply_audio_bytes != 0 && has_reply(first) && !probe.search_queries.empty() && has_reply(second) &&
         std::find(tools.begin(), tools.end(), "zanvel_guide") != tools.end();
}

asio::awaitable<ScenarioResult> web_search_client(std::shared_ptr<StartedAgent> agent) {
  auto first = co_await open_and_ask(*agent, "web-search", kSearchAsk, "web-search exchange 1");
  if (!first) co_return std::unexpected(first.error());
  (void)agent->handle.try_send(command::UserText{std::string(kGuideAsk)});
  auto second = co_await expect_event(agent->notices, "web-search exchange 2", &is_notice<notice::Exchange>);
  if (!second) co_return std::unexpected(second.error());
  const AgentSnapshot probe = (co_await agent->handle.snapshot()).value_or(AgentSnapshot{});
  if (auto ended = co_await end_conversation(*agent, "web-search"); !ended) co_return ended;
  (void)co_await agent->handle.shutdown();
  co_return check(assertions_hold(*first, *second, probe), "web-search assertions");
}

asio::awaitable<ScenarioResult> web_search_body(ScenarioPlace place) {
  return run_conversation(place, "web-search", {}, &web_search_mock, &web_search_client);
}

}  // namespace

asio::awaitable<bool> web_search_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("web-search", std::move(context.home), &web_search_body);
}

}  // namespace zanvel::agent::selftest
