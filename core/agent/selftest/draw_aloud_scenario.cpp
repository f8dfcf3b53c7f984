#include <algorithm>
#include <memory>

#include "core/agent/selftest/scenario_doubles.h"
#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"
#include "core/files/unicode_text.h"
#include "core/screen/image.h"
#include "core/screen/lessons/draw_model.h"
#include "core/screen/lessons/lessons.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kRequest = "Draw a ring around the Save button on my screen.";
constexpr std::uint32_t kShotSide = 16;

// The draw tool on a flat shot; the narration it made the sink say, joined by spaces.
asio::awaitable<std::expected<std::string, ScenarioError>> narrated_draw(ScenarioPlace place) {
  auto heard = std::make_shared<HeardLines>();
  auto screen = std::make_shared<screen::ScreenService>(std::make_shared<VisualTestScreen>(),
                                                        std::make_shared<screen::LassoStroke>());
  const auto context = make_tool_ctx(place.home / "lessons", std::move(screen), std::make_shared<RecordingInkSink>(heard),
                                     std::make_shared<screen::lessons::ScriptedDrawModel>(), place.runtime);
  const std::vector<std::uint8_t> flat(std::size_t(kShotSide) * kShotSide * 4, 240);
  auto shot = screen::encode_jpeg(flat, kShotSide, kShotSide, 80);
  if (!shot) co_return std::unexpected(ScenarioError::check("encode draw-aloud shot"));
  auto draw = screen::lessons::run_draw_tool(context, std::string(kRequest), std::move(*shot), true);
  const Json drawn = co_await std::move(draw);
  if (drawn.is_object() && drawn.contains("error")) co_return std::unexpected(ScenarioError::check("draw succeeded"));
  auto lines = co_await context.engine->lines(kStepLimit);
  if (lines.empty()) co_return std::unexpected(ScenarioError::check("draw captured narration lines"));
  std::string reply;
  for (const auto& line : lines) reply += (reply.empty() ? "" : " ") + line;
  co_return reply;
}

// At least one sentence key, none twice.
bool single_turn(std::string_view reply) {
  auto keys = sentence_keys(files::to_lower(reply), '.', '!', '?');
  std::sort(keys.begin(), keys.end());
  return !keys.empty() && std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

asio::awaitable<ScenarioResult> draw_aloud_mock(std::string reply, Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  if (auto prompt = co_await recv_json(*session, "draw-aloud prompt"); !prompt) co_return std::unexpected(prompt.error());
  const Json spoken = server_turn(kRequest, reply);
  if (auto sent = co_await send_json(*session, spoken); !sent) co_return sent;
  co_return co_await finish(*session);
}

asio::awaitable<ScenarioResult> draw_aloud_client(std::shared_ptr<StartedAgent> agent) {
  auto exchange = co_await open_and_ask(*agent, "draw-aloud", kRequest, "draw-aloud exchange");
  if (!exchange) co_return std::unexpected(exchange.error());
  if (auto ended = co_await end_conversation(*agent, "draw-aloud"); !ended) co_return ended;
  (void)co_await agent->handle.shutdown();
  const auto* held = std::get_if<notice::Exchange>(&*exchange);
  if (!held) co_return check(false, "draw-aloud exchange shape");
  co_return check(single_turn(held->reply), "draw-aloud single turn no repeated sentences");
}

asio::awaitable<ScenarioResult> draw_aloud_body(ScenarioPlace place) {
  auto reply = co_await narrated_draw(place);
  if (!reply) co_return std::unexpected(reply.error());
  MockHalf mock = [reply = std::move(*reply)](Listener listener) { return draw_aloud_mock(reply, std::move(listener)); };
  auto conversation = run_conversation(place, "draw-aloud", {}, std::move(mock), &draw_aloud_client);
  co_return co_await std::move(conversation);
}

}  // namespace

asio::awaitable<bool> draw_aloud_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("draw-aloud", std::move(context.home), &draw_aloud_body);
}

}  // namespace zanvel::agent::selftest
