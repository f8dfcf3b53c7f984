#include <cmath>
#include <memory>
#include <numbers>

#include "core/agent/selftest/scenario_doubles.h"
#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenario_values.h"
#include "core/agent/selftest/scenarios.h"
#include "core/files/unicode_text.h"
#include "core/screen/image.h"
#include "core/screen/lasso.h"
#include "core/screen/stroke.h"
#include "core/util/base64.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

constexpr std::uint32_t kScreenWidth = 640;
constexpr std::uint32_t kScreenHeight = 360;
constexpr desktop::Rect kDisplay{.x = 0, .y = 0, .width = 1920, .height = 1080};
constexpr int kStrokePoints = 25;
constexpr std::uint8_t kQuality = 85;

struct Probe {
  std::uint32_t x;
  std::uint32_t y;
};
constexpr Probe kUnderStroke{120, 306};
constexpr Probe kElsewhere[] = {{120, 80}, {500, 80}, {500, 306}};

// Four pale quadrants split at x = 320 and y = 180, opaque.
screen::Bytes quadrant_screen() {
  constexpr std::uint8_t kColours[4][3] = {{245, 240, 224}, {230, 240, 250}, {230, 247, 235}, {245, 232, 245}};
  screen::Bytes rgba(std::size_t(kScreenWidth) * kScreenHeight * 4);
  for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
    for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
      const auto& colour = kColours[(y >= kScreenHeight / 2 ? 2 : 0) + (x >= kScreenWidth / 2 ? 1 : 0)];
      const std::size_t at = (std::size_t(y) * kScreenWidth + x) * 4;
      rgba[at] = colour[0], rgba[at + 1] = colour[1], rgba[at + 2] = colour[2], rgba[at + 3] = 255;
    }
  }
  return rgba;
}

// A slight arc across the lower-left quadrant, in display coordinates.
screen::StrokePoint stroke_point(int i) {
  const double t = double(i) / (kStrokePoints - 1);
  return {150 + 420 * t, 905 + 14 * std::sin(std::numbers::pi * t)};
}

// The fixture screen with the recorded stroke drawn in, as JPEG.
std::expected<screen::Bytes, ScenarioError> marked_screen() {
  auto jpeg = screen::encode_jpeg(quadrant_screen(), kScreenWidth, kScreenHeight, kQuality);
  if (!jpeg) return std::unexpected(ScenarioError::check("lasso fixture jpeg"));
  screen::LassoStroke lasso;
  lasso.begin(stroke_point(0));
  for (int i = 1; i < kStrokePoints; ++i) lasso.extend(stroke_point(i));
  auto points = lasso.take();
  if (!points) return std::unexpected(ScenarioError::check("lasso stroke detected"));
  auto marked = screen::mark_jpeg(*jpeg, *points, kDisplay, kQuality);
  if (!marked) return std::unexpected(ScenarioError::check("lasso mark_jpeg"));
  return std::move(*marked);
}

// Whether a screen image the agent sent shows the mark under the stroke and nowhere else; none
// when the message has no image or it does not decode.
std::optional<bool> mark_in_place(const Json& message) {
  auto data = text_at(message, "/clientContent/turns/0/parts/0/inlineData/data");
  if (!data) data = text_at(message, "/realtimeInput/video/data");
  if (!data) return std::nullopt;
  const auto bytes = util::base64_decode(*data);
  if (!bytes) return std::nullopt;
  const auto image = screen::decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!image) return std::nullopt;
  auto near = [&](Probe at) { return screen::has_blue_mark_near(image->pixels, image->width, at.x, at.y); };
  return near(kUnderStroke) && !near(kElsewhere[0]) && !near(kElsewhere[1]) && !near(kElsewhere[2]);
}

// Reads the held turn up to the end of its audio stream; whether the last image had the mark.
asio::awaitable<std::expected<bool, ScenarioError>> read_held_turn(MockSession& session) {
  bool marked = false;
  bool speech_started = false;
  while (true) {
    auto message = co_await recv_json(session, "lasso-live frame or audio");
    if (!message) co_return std::unexpected(message.error());
    marked = mark_in_place(*message).value_or(marked);
    if (has_value_at(*message, "/realtimeInput/audio/data") && !speech_started) {
      speech_started = true;
      const Json start = voice_activity("ACTIVITY_START");
      if (auto sent = co_await send_json(session, start); !sent) co_return std::unexpected(sent.error());
    }
    if (has_value_at(*message, "/realtimeInput/audioStreamEnd") &&
        message->at(Json::json_pointer("/realtimeInput/audioStreamEnd")) == Json(true)) {
      const Json end = voice_activity("ACTIVITY_END");
      if (auto sent = co_await send_json(session, end); !sent) co_return std::unexpected(sent.error());
      co_return marked;
    }
  }
}

asio::awaitable<ScenarioResult> lasso_live_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, true);
  if (!session) co_return std::unexpected(session.error());
  auto marked = co_await read_held_turn(*session);
  if (!marked) co_return std::unexpected(marked.error());
  const Json answer = server_turn("What word and number did I draw under?", *marked ? "FALCON 19" : "MANGO 41");
  if (auto sent = co_await send_json(*session, answer); !sent) co_return sent;
  co_return co_await finish(*session);
}

bool names_the_mark(std::string_view reply) {
  const std::string lower = files::to_lower(reply);
  auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
  return has("falcon") && has("19") && !has("mango") && !has("copper") && !has("quartz");
}

asio::awaitable<ScenarioResult> lasso_live_client(std::shared_ptr<StartedAgent> agent) {
  (void)agent->handle.try_send(command::HoldStart{});
  if (auto ready = co_await expect_event(agent->notices, "lasso-live ready", &is_notice<notice::SessionReady>); !ready) {
    co_return std::unexpected(ready.error());
  }
  (void)agent->handle.try_send(command::MicChunk{tone_pcm(3200)});
  (void)agent->handle.try_send(command::HoldEnd{true});
  auto exchange = co_await expect_event(agent->notices, "lasso-live exchange", &is_notice<notice::Exchange>);
  if (!exchange) co_return std::unexpected(exchange.error());
  if (auto ended = co_await end_conversation(*agent, "lasso-live"); !ended) co_return ended;
  (void)co_await agent->handle.shutdown();
  const auto* held = std::get_if<notice::Exchange>(&*exchange);
  if (!held) co_return check(false, "lasso-live exchange shape");
  co_return check(names_the_mark(held->reply), "lasso-live identified FALCON 19");
}

asio::awaitable<ScenarioResult> lasso_live_body(ScenarioPlace place) {
  auto marked = marked_screen();
  if (!marked) co_return std::unexpected(marked.error());
  AgentOptions options{.screen = std::make_shared<MarkedScreen>(std::move(*marked))};
  auto conversation = run_conversation(place, "lasso-live", std::move(options), &lasso_live_mock, &lasso_live_client);
  co_return co_await std::move(conversation);
}

}  // namespace

asio::awaitable<bool> lasso_live_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("lasso-live", std::move(context.home), &lasso_live_body);
}

}  // namespace zanvel::agent::selftest
