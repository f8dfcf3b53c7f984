#include "core/voice/session.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/timer.h"
#include "core/voice/session_task.h"
#include "core/voice/live_server_for_tests.h"

namespace zanvel::voice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::LiveServerFixture;
using testing::Script;
namespace asio = boost::asio;

LiveSessionConfig fixture_config() {
  return {.instructions = "fixture instruction", .tools = {}, .voice = "Aoede", .language = "en", .holds_turns = false};
}

class LiveSessionTest : public LiveServerFixture {
 protected:
  void SetUp() override {
    LiveServerFixture::SetUp();
    runtime::clock::pause();
  }

  // A script that reports the sessionResumption member of each setup, then runs `then`.
  Script reporting_resumption(std::function<asio::awaitable<void>(int, mock::MockStream&)> then) {
    return [this, then](int index, mock::PendingUpgrade pending) -> asio::awaitable<void> {
      auto stream = co_await mock::accept_upgrade(std::move(pending));
      if (!stream) co_return;
      auto setup = co_await mock::read_json(**stream, "setup");
      json resumption = setup ? (*setup)["setup"]["sessionResumption"] : json();
      co_await received_tx_->send(resumption);
      co_await then(index, **stream);
    };
  }

  // A script that reports every message it reads until the stream ends.
  Script forwarding() {
    return ready_then([this](int, mock::MockStream& stream) -> asio::awaitable<void> {
      while (co_await forward(stream)) {
      }
    });
  }
};

TEST_F(LiveSessionTest, CommandsBeforeSetupCompleteAreDroppedAndLaterOnesReachTheService) {
  serve(forwarding());
  auto session = factory().open(fixture_config());
  EXPECT_EQ(session->send(command::Text{"early"}), SendOutcome::DroppedNotReady);
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{false}});
  EXPECT_TRUE(session->is_ready());
  EXPECT_EQ(session->send(command::Text{"Hello"}), SendOutcome::Queued);
  EXPECT_EQ(session->send(command::Audio{std::string("\x01\x00\xff\xff", 4)}), SendOutcome::Queued);
  EXPECT_EQ(take(), json::parse(R"({"realtimeInput":{"text":"Hello"}})"));
  EXPECT_EQ(take(), json::parse(R"({"realtimeInput":{"audio":{"data":"AQD//w==","mimeType":"audio/pcm;rate=16000"}}})"));
  EXPECT_EQ(session->generation(), 0u);
  bounded(session->close());
}

TEST_F(LiveSessionTest, AnAudioStreamEndWaitsForSpeechStartAndAudioCancelsIt) {
  serve(ready_then([this](int, mock::MockStream& stream) -> asio::awaitable<void> {
    const std::string_view replies[] = {
        R"({"voiceActivity":{"type":"ACTIVITY_START"}})",
        R"({"voiceActivity":{"type":"ACTIVITY_END"}})",
        R"({"voiceActivity":{"type":"ACTIVITY_START"},"serverContent":{"inputTranscription":{"text":"heard"}}})",
    };
    for (std::string_view reply : replies) {
      if (!co_await forward(stream)) co_return;
      co_await mock::send_message(stream, reply);
    }
    while (co_await forward(stream)) {
    }
  }));
  auto session = factory().open(fixture_config());
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{false}});
  session->send(command::AudioStreamEnd{});
  session->send(command::ContextText{"note"});
  EXPECT_EQ(take(), json::parse(R"({"clientContent":{"turnComplete":false,"turns":[{"parts":[{"text":"note"}],"role":"user"}]}})"));
  EXPECT_EQ(take(), json::parse(R"({"realtimeInput":{"audioStreamEnd":true}})"));
  EXPECT_EQ(next(*session), LiveEvent{event::ActivityEnded{}});

  session->send(command::AudioStreamEnd{});
  session->send(command::Audio{"\x01\x02"});
  EXPECT_EQ(take(), json::parse(R"({"realtimeInput":{"audio":{"data":"AQI=","mimeType":"audio/pcm;rate=16000"}}})"));
  EXPECT_EQ(next(*session), LiveEvent{event::InputTranscript{"heard"}});
  session->send(command::Text{"after"});
  EXPECT_EQ(take(), json::parse(R"({"realtimeInput":{"text":"after"}})"));
  bounded(session->close());
}

TEST_F(LiveSessionTest, FailedConnectionsAreRetriedAfterGrowingPausesThenTheSessionEnds) {
  serve([](int, mock::PendingUpgrade pending) -> asio::awaitable<void> {
    auto stream = co_await mock::accept_upgrade(std::move(pending));
    if (stream) {
      co_await mock::close_stream(**stream, 1011);
    }
  });
  auto session = factory().open(fixture_config());
  for (int retry = 1; retry <= 5; ++retry) {
    SCOPED_TRACE(retry);
    ASSERT_EQ(next(*session), LiveEvent{event::Reconnecting{}});
    ASSERT_TRUE(reaches(retry));
    advance(400ms * retry - 1ms);
    EXPECT_TRUE(stays_below(retry + 1));
    advance(1ms);
    ASSERT_TRUE(reaches(retry + 1));
  }
  EXPECT_EQ(next(*session), LiveEvent{event::Ended{LiveEndReason::closed(1011)}});
  EXPECT_EQ(next(*session), std::nullopt);
  EXPECT_EQ(session->generation(), 5u);
  EXPECT_EQ(session->send(command::Text{"late"}), std::unexpected(SendError{SendError::Kind::Closed}));
}

TEST_F(LiveSessionTest, CloseFramesOfTheServiceEndOrRetryTheSession) {
  struct Case {
    std::uint16_t code;
    std::string reason;
    LiveEvent expected;
  };
  const Case cases[] = {
      {1008, "", event::Ended{LiveEndReason::refused(0)}},
      {1008, "over quota", event::Ended{LiveEndReason::rejected("over quota")}},
      {1000, "", event::Reconnecting{}},
  };
  std::atomic<std::size_t> row{0};
  serve(ready_then([&](int, mock::MockStream& stream) -> asio::awaitable<void> {
    const Case& c = cases[row.load()];
    co_await mock::close_stream(stream, c.code, c.reason);
  }));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    row = i;
    auto session = factory().open(fixture_config());
    EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{false}}) << i;
    EXPECT_EQ(next(*session), cases[i].expected) << i;
    bounded(session->close());
  }
}

TEST_F(LiveSessionTest, UpgradeRefusalsEndTheSessionAtOnceAndOtherStatusesAreRetried) {
  const std::pair<unsigned, LiveEvent> cases[] = {
      {429, event::Ended{LiveEndReason::usage_limit()}},
      {401, event::Ended{LiveEndReason::refused(401)}},
      {500, event::Reconnecting{}},
  };
  std::atomic<unsigned> status{0};
  serve([&](int, mock::PendingUpgrade pending) -> asio::awaitable<void> {
    co_await mock::refuse_upgrade(std::move(pending), status.load(), "no");
  });
  for (const auto& [code, expected] : cases) {
    status = code;
    auto session = factory().open(fixture_config());
    EXPECT_EQ(next(*session), expected) << code;
    bounded(session->close());
  }
}

TEST_F(LiveSessionTest, GoAwayReconnectsAtOnceOfferingTheHandle) {
  serve(reporting_resumption([this](int index, mock::MockStream& stream) -> asio::awaitable<void> {
    if (index == 0) {
      co_await mock::send_message(stream,
                                  R"({"setupComplete":{},"sessionResumptionUpdate":{"newHandle":"h-1","resumable":true}})");
      co_await mock::send_message(stream, R"({"goAway":{"timeLeft":"1s"}})");
      co_await forward(stream);
    } else {
      co_await mock::send_message(stream, R"({"setupComplete":{}})");
      while (co_await forward(stream)) {
      }
    }
  }));
  auto session = factory().open(fixture_config());
  EXPECT_EQ(take(), json::object());
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{false}});
  // The old connection's close and the new one's handle reach two server tasks: either may
  // report first.
  const std::set<std::string> reported{take().dump(), take().dump()};
  EXPECT_EQ(reported, (std::set<std::string>{R"({"close":1000})", R"({"handle":"h-1"})"}));
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{true}});
  EXPECT_EQ(session->generation(), 1u);
  bounded(session->close());
}

TEST_F(LiveSessionTest, ReconnectPausesOnceAndResumesWithTheHandle) {
  serve(reporting_resumption([this](int index, mock::MockStream& stream) -> asio::awaitable<void> {
    const std::string_view ready =
        index == 0 ? R"({"setupComplete":{},"sessionResumptionUpdate":{"newHandle":"h-2","resumable":true}})"
                   : R"({"setupComplete":{}})";
    co_await mock::send_message(stream, ready);
    while (co_await forward(stream)) {
    }
  }));
  auto session = factory().open(fixture_config());
  EXPECT_EQ(take(), json::object());
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{false}});
  EXPECT_EQ(session->send(command::Reconnect{}), SendOutcome::Queued);
  EXPECT_EQ(next(*session), LiveEvent{event::Reconnecting{}});
  EXPECT_EQ(take(), json::parse(R"({"end":true})"));
  advance(400ms);
  EXPECT_EQ(take(), json::parse(R"({"handle":"h-2"})"));
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{true}});
  EXPECT_EQ(session->generation(), 1u);
  bounded(session->close());
}

TEST_F(LiveSessionTest, ConnectionsThatNeverAnswerTimeOutAfterSixtySeconds) {
  std::vector<asio::ip::tcp::socket> held;
  std::mutex held_mutex;
  serve([&](int, mock::PendingUpgrade pending) -> asio::awaitable<void> {
    std::lock_guard lock(held_mutex);
    held.push_back(std::move(pending.socket));
    co_return;
  });
  auto session = factory().open(fixture_config());
  ASSERT_TRUE(reaches(1));
  advance(60s - 1ms);
  advance(1ms);
  EXPECT_EQ(next(*session), LiveEvent{event::Reconnecting{}});
  bounded(session->close());
  std::lock_guard lock(held_mutex);
  for (auto& socket : held) {
    boost::system::error_code ignored;
    socket.close(ignored);
  }
}

TEST_F(LiveSessionTest, CloseEndsWithACloseFrameAndNoEvent) {
  serve(forwarding());
  auto session = factory().open(fixture_config());
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{false}});
  bounded(session->close());
  EXPECT_EQ(take(), json::parse(R"({"close":1000})"));
  EXPECT_EQ(next(*session), std::nullopt);
  EXPECT_FALSE(session->is_ready());
  EXPECT_EQ(session->send(command::Reconnect{}), std::unexpected(SendError{SendError::Kind::Closed}));
}

TEST_F(LiveSessionTest, CommandsQueuedBeforeCloseGoOutBeforeTheCloseFrame) {
  serve(ready_then([this](int, mock::MockStream& stream) -> asio::awaitable<void> {
    for (int i = 0; i < 200; ++i) {
      if (!co_await mock::send_message(stream, R"({"serverContent":{"outputTranscription":{"text":"x"}}})")) {
        co_return;
      }
    }
    while (co_await forward(stream)) {
    }
  }));
  auto session = factory().open(fixture_config());
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{false}});
  // The task is held delivering transcripts, so both commands are still queued at the close.
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  ASSERT_EQ(session->send(command::Text{"first"}), SendOutcome::Queued);
  ASSERT_EQ(session->send(command::Text{"second"}), SendOutcome::Queued);
  bounded(session->close());
  EXPECT_EQ(take(), json::parse(R"({"realtimeInput":{"text":"first"}})"));
  EXPECT_EQ(take(), json::parse(R"({"realtimeInput":{"text":"second"}})"));
  EXPECT_EQ(take(), json::parse(R"({"close":1000})"));
}

TEST_F(LiveSessionTest, AStalledAgentFillsTheQueuesAndCloseStillFinishes) {
  serve(ready_then([](int, mock::MockStream& stream) -> asio::awaitable<void> {
    for (int i = 0; i < 200; ++i) {
      if (!co_await mock::send_message(stream, R"({"serverContent":{"outputTranscription":{"text":"x"}}})")) {
        co_return;
      }
    }
    while ((co_await mock::read_message(stream)).kind == mock::MockMessage::Kind::Text) {
    }
  }));
  auto session = factory().open(fixture_config());
  EXPECT_EQ(next(*session), LiveEvent{event::SessionReady{false}});
  // The task waits to deliver the 65th transcript and takes no commands meanwhile.
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  for (std::size_t i = 0; i < detail::kCommandQueueSlots; ++i) {
    ASSERT_EQ(session->send(command::Text{"t"}), SendOutcome::Queued) << i;
  }
  EXPECT_EQ(session->send(command::Text{"one too many"}), std::unexpected(SendError{SendError::Kind::Full}));
  bounded(session->close());
  EXPECT_EQ(session->send(command::Text{"after"}), std::unexpected(SendError{SendError::Kind::Closed}));
}

}  // namespace
}  // namespace zanvel::voice
