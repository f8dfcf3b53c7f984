// The queues through which the agent's own tasks report back to its actor, and the one wake-up
// every source of the actor raises. A WakingSender raises the wake-up after each item it puts.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/channel.h"
#include "core/runtime/clock.h"
#include "core/runtime/notify.h"
#include "core/screen/image.h"

namespace zanvel::agent {

inline constexpr std::size_t kScreenFrameQueue = 8;
inline constexpr std::size_t kToolResultQueue = 8;
inline constexpr std::size_t kToolLabelQueue = 32;
inline constexpr std::size_t kNarrationQueue = 32;
inline constexpr std::size_t kTalkOverQueue = 8;

struct ScreenFrame {
  std::uint64_t generation = 0;
  screen::Bytes jpeg;
};

struct ToolLabel {
  std::uint64_t generation = 0;
  std::string label;
};

struct ToolBatchResult {
  std::vector<nlohmann::json> responses;
  std::vector<std::string> web_searches;
  std::optional<screen::Bytes> screenshot;
  runtime::Clock::duration tool_time{};
  std::uint64_t generation = 0;
  std::uint64_t images = 0;
  std::uint32_t ignored_audio = 0;
  bool end_requested = false;
  bool listen_next = false;
};

namespace narration_update {
struct Progress {
  std::string call_id;
  std::string text;
};
struct Result {
  std::string call_id;
  nlohmann::json result;
};
}  // namespace narration_update

using NarrationUpdate = std::variant<narration_update::Progress, narration_update::Result>;

struct TalkOverResult {
  std::string heard;
  std::string reply;
};

template <class T>
class WakingSender {
 public:
  WakingSender(runtime::Sender<T> sender, std::shared_ptr<runtime::Notify> wake)
      : sender_(std::move(sender)), wake_(std::move(wake)) {}

  // Waits for room; false when the actor has gone.
  boost::asio::awaitable<bool> send(T value) const {
    auto sent = co_await sender_.send(std::move(value));
    wake_->notify_waiters();
    co_return sent.has_value();
  }
  bool try_send(T value) const {
    bool sent = sender_.try_send(std::move(value)).has_value();
    wake_->notify_waiters();
    return sent;
  }

 private:
  runtime::Sender<T> sender_;
  std::shared_ptr<runtime::Notify> wake_;
};

// Both ends of one internal queue; the actor keeps them for its whole life.
template <class T>
struct InternalQueue {
  InternalQueue(std::size_t capacity, const std::shared_ptr<runtime::Notify>& wake)
      : InternalQueue(runtime::channel<T>(capacity), wake) {}

  WakingSender<T> sender;
  runtime::Receiver<T> receiver;

 private:
  InternalQueue(std::pair<runtime::Sender<T>, runtime::Receiver<T>> ends, const std::shared_ptr<runtime::Notify>& wake)
      : sender(std::move(ends.first), wake), receiver(std::move(ends.second)) {}
};

}  // namespace zanvel::agent
