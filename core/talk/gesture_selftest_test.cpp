#include "core/talk/gesture_selftest.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/timer.h"

namespace zanvel::talk::selftest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using DriverResult = std::expected<void, desktop::InputActionError>;

// Starts the key, then gives a Toggle on every release at once.
asio::awaitable<DriverResult> toggles_on_release(desktop::TalkKeyPort& port, agent::TalkRouteFunction,
                                                 runtime::Sender<agent::TalkGesture> gestures) {
  auto [sender, events] = runtime::channel<desktop::TalkKeyEvent>(64);
  auto guard = port.start(std::move(sender));
  while (auto event = co_await events.recv()) {
    if (event->kind == desktop::TalkKeyKind::Release) co_await gestures.send(agent::TalkGesture::Toggle);
  }
  co_return DriverResult{};
}

asio::awaitable<DriverResult> never_starts(desktop::TalkKeyPort&, agent::TalkRouteFunction,
                                           runtime::Sender<agent::TalkGesture>) {
  co_await runtime::sleep_for(1h);
  co_return DriverResult{};
}

asio::awaitable<DriverResult> stays_silent(desktop::TalkKeyPort& port, agent::TalkRouteFunction,
                                           runtime::Sender<agent::TalkGesture>) {
  auto [sender, events] = runtime::channel<desktop::TalkKeyEvent>(64);
  auto guard = port.start(std::move(sender));
  co_await runtime::sleep_for(1h);
  co_return DriverResult{};
}

// The production driver over a port that keeps every watch running past the driver's end.
std::vector<std::unique_ptr<desktop::TalkKeyGuard>> leaked;
class LeakingPort final : public desktop::TalkKeyPort {
 public:
  explicit LeakingPort(desktop::TalkKeyPort& inner) : inner_(inner) {}
  desktop::PortResult<std::unique_ptr<desktop::TalkKeyGuard>> start(runtime::Sender<desktop::TalkKeyEvent> events) override {
    auto guard = inner_.start(std::move(events));
    if (!guard) return guard;
    leaked.push_back(std::move(*guard));
    return std::make_unique<desktop::TalkKeyGuard>();
  }

 private:
  desktop::TalkKeyPort& inner_;
};

asio::awaitable<DriverResult> keeps_the_key(desktop::TalkKeyPort& port, agent::TalkRouteFunction route,
                                            runtime::Sender<agent::TalkGesture> gestures) {
  LeakingPort leaking(port);
  co_return co_await agent::run_talk_driver(leaking, std::move(route), std::move(gestures));
}

TEST(TalkGesturesSelftest, PassesOnlyWithTheProductionDriver) {
  EXPECT_TRUE(gesture_scenario());
  struct Case {
    const char* name;
    GestureDriver driver;
  };
  const std::vector<Case> faulty = {
      {"toggles without the double-tap window", toggles_on_release},
      {"never starts its key", never_starts},
      {"emits nothing", stays_silent},
      {"keeps the key after it is dropped", keeps_the_key},
  };
  for (const auto& c : faulty) {
    const auto started = std::chrono::steady_clock::now();
    auto result = gesture_scenario(c.driver);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), TalkSelftestError::gesture_script()) << c.name;
    // Virtual time only: the 2 s deadline passes without waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1900ms) << c.name;
  }
  leaked.clear();
}

TEST(TalkGesturesSelftest, TheScriptMessageIsOneLineOfSeventyEightBytes) {
  const std::string message = TalkSelftestError::gesture_script().message();
  EXPECT_EQ(message, "scripted gesture did not produce toggle \xe2\x86\x92 edit \xe2\x86\x92 send \xe2\x86\x92 hold "
                     "\xe2\x86\x92 release");
  EXPECT_EQ(message.size(), 78u);
}

}  // namespace
}  // namespace zanvel::talk::selftest
