// The task of one live voice session: it owns the socket, connects and reconnects, sends the
// setup and the agent's commands, and turns what the service sends into events. Internal to the
// session; the agent reaches it only through LiveSessionHandle.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/channel.h"
#include "core/runtime/notify.h"
#include "core/runtime/watch.h"
#include "core/voice/account_port.h"
#include "core/voice/live_types.h"
#include "core/voice/tls_config.h"

namespace zanvel::voice::detail {

inline constexpr std::size_t kCommandQueueSlots = 64;
inline constexpr std::size_t kEventQueueSlots = 64;

// What the handle and the task share. `wake` is notified by every queued command, every
// received frame and the close request; the task waits on it when it has nothing to do.
struct SessionShared {
  std::atomic<bool> ready{false};
  std::atomic<std::uint64_t> generation{0};
  std::atomic<bool> holds_turns{false};
  runtime::Notify wake;
};

struct SessionTaskParts {
  std::shared_ptr<LiveAccount> account;
  tls::RootStore roots;
  LiveSessionConfig config;
  std::shared_ptr<SessionShared> shared;
  runtime::Receiver<LiveCommand> commands;
  runtime::Sender<LiveEvent> events;
  runtime::WatchReceiver<bool> close;  // true once close was requested
};

// voice::live::run_session: runs until the session ended for good or close was requested.
boost::asio::awaitable<void> run_session(SessionTaskParts parts);

}  // namespace zanvel::voice::detail
