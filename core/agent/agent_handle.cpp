#include "core/agent/agent_handle.h"

#include <array>

namespace zanvel::agent {

std::string_view phase_word(AgentPhase phase) {
  static constexpr std::array<std::string_view, 7> kWords = {
      "idle", "connecting", "listening", "thinking", "speaking", "acting", "error"};
  return kWords.at(static_cast<std::size_t>(phase));
}

namespace {

// Sends a command that carries `replied`'s sender and waits for its acknowledgement.
boost::asio::awaitable<std::expected<void, runtime::ChannelClosed>> acknowledged(
    const AgentHandle& handle, AgentCommand command, runtime::OneshotReceiver<std::monostate> replied) {
  auto sent = co_await handle.send(std::move(command));
  if (!sent) {
    co_return std::unexpected(sent.error());
  }
  auto done = co_await replied.receive();
  if (!done) {
    co_return std::unexpected(done.error());
  }
  co_return std::expected<void, runtime::ChannelClosed>{};
}

}  // namespace

boost::asio::awaitable<std::expected<void, runtime::ChannelClosed>> AgentHandle::shutdown() const {
  // The command is named before it is sent: g++ 12 destroys a temporary argument of a coroutine
  // inside co_await twice, which settled the reply before the actor saw it.
  auto ends = runtime::oneshot<std::monostate>();
  AgentCommand shutdown = command::Shutdown{std::move(ends.first)};
  co_return co_await acknowledged(*this, std::move(shutdown), std::move(ends.second));
}

boost::asio::awaitable<std::expected<void, runtime::ChannelClosed>> AgentHandle::settle() const {
  auto ends = runtime::oneshot<std::monostate>();
  AgentCommand settle = command::Settle{std::move(ends.first)};
  co_return co_await acknowledged(*this, std::move(settle), std::move(ends.second));
}

boost::asio::awaitable<std::expected<AgentSnapshot, runtime::ChannelClosed>> AgentHandle::snapshot() const {
  auto ends = runtime::oneshot<AgentSnapshot>();
  auto replied = std::move(ends.second);
  AgentCommand snapshot = command::Snapshot{std::move(ends.first)};
  auto sent = co_await send(std::move(snapshot));
  if (!sent) {
    co_return std::unexpected(sent.error());
  }
  co_return co_await replied.receive();
}

std::pair<AgentHandle, AgentMailbox> open_agent_queues() {
  auto [commands, inbox] = runtime::channel<AgentCommand>(kCommandQueueCapacity);
  auto [publisher, state] = runtime::watch(AgentState{});
  runtime::BroadcastSender<AgentNotice> notices(kNoticeSlots);
  auto wake = std::make_shared<runtime::Notify>();
  AgentHandle handle(std::make_shared<CommandLink>(std::move(commands), wake), std::move(state), notices);
  return {std::move(handle), AgentMailbox{std::move(inbox), wake, std::move(publisher), notices}};
}

}  // namespace zanvel::agent
