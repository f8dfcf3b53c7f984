// One streamed generation: a bounded channel of StreamEvents that one back-end task fills and one
// reader drains. Dropping the GenerationStream aborts its task, then discards unread events, so a
// task waiting to send (or sending later) sees a failed send. A stream has one reader and is not
// shared; the sending side may be used from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/provider/provider_error.h"
#include "core/runtime/channel.h"
#include "core/runtime/task.h"

namespace zanvel::provider::http {

using EventSender = runtime::Sender<StreamEvent>;
using EventReceiver = runtime::Receiver<StreamEvent>;

// Every generation stream that has a task holds at most this many unread events.
inline constexpr std::size_t kStreamCapacity = 32;

std::pair<EventSender, EventReceiver> event_channel(std::size_t capacity = kStreamCapacity);

class GenerationStream {
 public:
  GenerationStream(EventReceiver events, runtime::AbortOnDrop<void> task)
      : events_(std::move(events)), task_(std::move(task)) {}
  explicit GenerationStream(EventReceiver events) : events_(std::move(events)) {}
  GenerationStream(GenerationStream&&) noexcept = default;
  GenerationStream& operator=(GenerationStream&&) noexcept = default;

  EventReceiver& events() { return events_; }
  bool has_task() const { return task_.has_value(); }

 private:
  friend boost::asio::awaitable<std::optional<StreamEvent>> next_event(GenerationStream& stream);

  // Members are destroyed in reverse order: the task is aborted before the channel closes.
  EventReceiver events_;
  std::optional<runtime::AbortOnDrop<void>> task_;
  std::size_t ready_in_a_row_ = 0;
};

// The next event, or none once the task has dropped its sender and nothing is left (and on every
// later call). Yields to other tasks now and then when events are always ready.
boost::asio::awaitable<std::optional<StreamEvent>> next_event(GenerationStream& stream);

// A stream without a task that holds only `error`.
GenerationStream failed_stream(ProviderError error);

// Sends one event from a stream task; false when the reader has gone (the task should end).
boost::asio::awaitable<bool> send_event(const EventSender& sender, StreamEvent event);

}  // namespace zanvel::provider::http
