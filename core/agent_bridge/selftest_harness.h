// The agent-bridge self-test's tool kit: a fake coding-agent client on the bridge socket, a
// bounded wait on the published prompt list, and stand-ins for the idle, phone and summary ports
// that record what the bridge asks of them. Clients are used by one task at a time; the doubles
// are safe from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/agent_bridge/bridge.h"
#include "core/runtime/notify.h"
#include "core/runtime/runtime.h"
#include "core/runtime/watch.h"

namespace zanvel::agent_bridge::selftest_harness {

// Every read of a client and every wait on the prompt list gives up after this long.
inline constexpr std::chrono::milliseconds kWaitLimit{3000};

// One connection to the bridge socket; copies share it, and the last one closes it.
class FakeAgent {
 public:
  struct Connection;

  FakeAgent(runtime::Runtime& runtime, std::shared_ptr<Connection> connection)
      : runtime_(&runtime), connection_(std::move(connection)) {}

  // Writes the value as one compact line with sorted keys; a failed write is dropped.
  void send(const Json& value) const;

  // The next line as JSON, read on the blocking pool; none at the end of the stream, after a
  // read of 3 s without a line, or for a line that is not one JSON value.
  boost::asio::awaitable<std::optional<Json>> recv() const;

 private:
  runtime::Runtime* runtime_;
  std::shared_ptr<Connection> connection_;
};

// A client connected to the socket at `path`, or none.
std::optional<FakeAgent> connect(runtime::Runtime& runtime, const std::string& path);

using PromptList = std::vector<IslandPromptItem>;

// True once `condition` holds for the current list, tested now and after every change, within
// 3 s; false when the time passes or the list's sender is gone.
boost::asio::awaitable<bool> wait_for_prompts(runtime::WatchReceiver<PromptList>& prompts,
                                              std::function<bool(const PromptList&)> condition);

// The idle check: true counts the user as away.
class TestIdle final : public IdleProbe {
 public:
  explicit TestIdle(bool idle) : idle_(idle) {}
  std::string describe() const override;
  bool is_idle() const override { return idle_.load(std::memory_order_relaxed); }
  void set(bool idle) { idle_.store(idle, std::memory_order_relaxed); }

 private:
  std::atomic<bool> idle_;
};

// The phone: keeps the id of every item pushed to it, in push order.
class TestPhone final : public AwayNotifier {
 public:
  std::string describe() const override { return "TestPhone"; }
  boost::asio::awaitable<void> present(IslandPromptItem item) override;
  boost::asio::awaitable<void> withdraw(std::string id) override;

  std::vector<std::string> pushed() const;
  runtime::Notify notify;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> pushed_;
};

// The three texts of the last summary request: session prompt, last user and assistant message.
struct CapturedTurn {
  std::string session_prompt;
  std::string last_user_message;
  std::string last_assistant_message;
  friend bool operator==(const CapturedTurn&, const CapturedTurn&) = default;
};

// The summarizer: answers "Summary: " and the last assistant message, keeping the last request.
class TestSummarizer final : public FinishSummariser {
 public:
  boost::asio::awaitable<std::optional<std::string>> summarise(FinishedTurn turn) override;

  std::optional<CapturedTurn> captured() const;
  runtime::Notify notify;

 private:
  mutable std::mutex mutex_;
  std::optional<CapturedTurn> captured_;
};

}  // namespace zanvel::agent_bridge::selftest_harness
