#include "core/voice/mock/mock_turn.h"

#include <string_view>
#include <utility>
#include <vector>

#include "core/voice/wire.h"

namespace zanvel::voice::mock_turn {

namespace {

namespace asio = boost::asio;
using mock::LiveMockError;
using nlohmann::json;
using Step = std::expected<void, LiveMockError>;

asio::awaitable<Step> expect_event(LiveSessionHandle& session, const LiveEvent& expected, std::string_view label) {
  auto event = co_await session.next_event();
  if (!event || !wire::server_message_eq(*event, expected)) {
    co_return std::unexpected(LiveMockError::unexpected(label));
  }
  co_return Step{};
}

asio::awaitable<Step> expect_tool_call(LiveSessionHandle& session) {
  auto event = co_await session.next_event();
  const auto* calls = event ? std::get_if<event::ToolCalls>(&*event) : nullptr;
  const json expected = json::parse(R"([{"id":"call-1","name":"look_at_screen","args":{}}])");
  if (!calls || wire::array_from_parts(calls->calls) != expected) {
    co_return std::unexpected(LiveMockError::unexpected("tool call"));
  }
  co_return Step{};
}

Step send_all(LiveSessionHandle& session, std::vector<LiveCommand> commands) {
  for (auto& command : commands) {
    if (!session.send(std::move(command))) {
      return std::unexpected(LiveMockError::send());
    }
  }
  return {};
}

Step send_tool_response(LiveSessionHandle& session) {
  auto response = wire::parse_json_object(R"({"id":"call-1","name":"look_at_screen","response":{"status":"ok"}})");
  if (!response) {
    return std::unexpected(LiveMockError::json());
  }
  return send_all(session, {command::ToolResponse{std::string("\x01\x02", 2), {std::move(*response)}}});
}

}  // namespace

asio::awaitable<std::expected<void, LiveMockError>> run_turn(LiveSessionHandle& session) {
  const LiveEvent ready = event::SessionReady{false};
  if (auto step = co_await expect_event(session, ready, "ready"); !step) co_return step;
  if (auto sent = send_all(session, {command::Text{"Hello"}, command::Audio{std::string("\x01\x00\xff\xff", 4)},
                                     command::AudioStreamEnd{}, command::ContextText{"remember"}});
      !sent) {
    co_return sent;
  }
  const LiveEvent activity_end = event::ActivityEnded{};
  if (auto step = co_await expect_event(session, activity_end, "activity end"); !step) co_return step;
  if (auto step = co_await expect_tool_call(session); !step) co_return step;
  const LiveEvent look = event::InputTranscript{"Look"};
  if (auto step = co_await expect_event(session, look, "input transcript"); !step) co_return step;
  if (auto sent = send_tool_response(session); !sent) co_return sent;

  const std::pair<LiveEvent, std::string_view> expected[] = {
      {event::ToolCallsCancelled{{"call-2"}}, "tool cancellation"},
      {event::Interrupted{}, "interruption"},
      {event::OutputTranscript{"Hello back"}, "output transcript after cut-off JSON"},
      {event::WebSearches{{"fixture"}}, "search"},
      {event::Audio{std::string("\x00\x01\x02\xff", 4)}, "output PCM"},
      {event::TurnComplete{}, "turn completion"},
  };
  for (const auto& [event, label] : expected) {
    if (auto step = co_await expect_event(session, event, label); !step) co_return step;
  }
  co_await session.close();
  auto after = co_await session.next_event();
  if (after || session.is_ready()) {
    co_return std::unexpected(LiveMockError::unexpected("closed session"));
  }
  co_return Step{};
}

}  // namespace zanvel::voice::mock_turn
