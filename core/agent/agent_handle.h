// The handle to the voice agent: its command queue, its published state and its notices.
// Copies refer to the same agent; use from any thread. The agent ends when the last command
// sender is gone or it handled Shutdown.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <expected>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/agent/agent_messages.h"
#include "core/runtime/broadcast.h"
#include "core/runtime/channel.h"
#include "core/runtime/errors.h"
#include "core/runtime/notify.h"
#include "core/runtime/watch.h"

namespace zanvel::agent {

inline constexpr std::size_t kCommandQueueCapacity = 256;
inline constexpr std::size_t kNoticeSlots = 256;

// The command queue's sending end shared by every copy of a handle; the last copy gone closes
// the queue and wakes the actor to see it.
class CommandLink {
 public:
  CommandLink(runtime::Sender<AgentCommand> sender, std::shared_ptr<runtime::Notify> wake)
      : sender_(std::move(sender)), wake_(std::move(wake)) {}
  CommandLink(const CommandLink&) = delete;
  CommandLink& operator=(const CommandLink&) = delete;
  ~CommandLink() {
    sender_.reset();
    wake_->notify_waiters();
  }

  std::expected<void, std::pair<runtime::TrySendError, AgentCommand>> try_send(AgentCommand command) const {
    auto sent = sender_->try_send_returning(std::move(command));
    wake_->notify_waiters();
    return sent;
  }
  boost::asio::awaitable<std::expected<void, runtime::ChannelClosed>> send(AgentCommand command) const {
    auto sent = co_await sender_->send(std::move(command));
    wake_->notify_waiters();
    co_return sent;
  }

 private:
  std::optional<runtime::Sender<AgentCommand>> sender_;
  std::shared_ptr<runtime::Notify> wake_;
};

class AgentHandle {
 public:
  AgentHandle(std::shared_ptr<CommandLink> commands, runtime::WatchReceiver<AgentState> state,
              runtime::BroadcastSender<AgentNotice> notices)
      : commands_(std::move(commands)), state_(std::move(state)), notices_(std::move(notices)) {}

  // Queues without waiting; a full queue or an ended agent gives the command back.
  std::expected<void, std::pair<runtime::TrySendError, AgentCommand>> try_send(
      AgentCommand command) const {
    return commands_->try_send(std::move(command));
  }
  // Waits for room; fails once the agent has ended.
  boost::asio::awaitable<std::expected<void, runtime::ChannelClosed>> send(
      AgentCommand command) const {
    return commands_->send(std::move(command));
  }

  // Returns once the agent has ended its conversation and background tasks; fails when it had
  // ended already.
  boost::asio::awaitable<std::expected<void, runtime::ChannelClosed>> shutdown() const;
  boost::asio::awaitable<std::expected<AgentSnapshot, runtime::ChannelClosed>> snapshot() const;
  // Returns once every background task the agent has started (memory passes) has finished.
  boost::asio::awaitable<std::expected<void, runtime::ChannelClosed>> settle() const;

  // The latest state; a copy of the receiver can wait for changes.
  AgentState state() const { return state_.borrow(); }
  runtime::WatchReceiver<AgentState> state_receiver() const { return state_; }
  // Every notice broadcast after this call.
  runtime::BroadcastReceiver<AgentNotice> subscribe() const { return notices_.subscribe(); }

 private:
  std::shared_ptr<CommandLink> commands_;
  runtime::WatchReceiver<AgentState> state_;
  runtime::BroadcastSender<AgentNotice> notices_;
};

// The actor's ends of the agent's queues.
struct AgentMailbox {
  runtime::Receiver<AgentCommand> commands;
  std::shared_ptr<runtime::Notify> wake;  // raised by every source of the actor
  runtime::WatchSender<AgentState> state;
  runtime::BroadcastSender<AgentNotice> notices;
};

// The command queue (256), the state watch at the initial state and the notice broadcast (256
// slots, nobody subscribed yet): the handle, and the ends the actor keeps.
std::pair<AgentHandle, AgentMailbox> open_agent_queues();

}  // namespace zanvel::agent
