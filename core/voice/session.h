// The live voice session as the voice agent sees it: a factory built once at start-up, and for
// each conversation a handle on one session task that keeps the connection to the gateway alive
// across drops. The handle's send never waits; only next_event and close do. The factory and the
// handle are safe to use from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/runtime/channel.h"
#include "core/runtime/task.h"
#include "core/runtime/watch.h"
#include "core/voice/account_port.h"
#include "core/voice/live_types.h"
#include "core/voice/tls_config.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::voice {

namespace detail {
struct SessionShared;
}

// What a successful send did with the command.
enum class SendOutcome : std::uint8_t {
  Queued,           // on the queue for the session
  DroppedNotReady,  // the session is not set up yet; the command is gone
};

struct SendError {
  enum class Kind : std::uint8_t {
    Full,    // "voice command queue is full"
    Closed,  // "voice session is closed"
  };
  Kind kind;
  std::string message() const;
  friend bool operator==(const SendError&, const SendError&) = default;
};

class LiveSessionHandle {
 public:
  LiveSessionHandle(const LiveSessionHandle&) = delete;
  LiveSessionHandle& operator=(const LiveSessionHandle&) = delete;
  // Cancels the session task at its next suspension point; the socket goes without a Close frame.
  ~LiveSessionHandle();

  bool is_ready() const;
  std::uint64_t generation() const;
  bool takes_screen_frames() const { return true; }
  bool takes_deferred_results() const { return true; }
  // Takes effect with the next connection's setup.
  void set_holds_turns(bool holds);

  // Never waits. Before the session is set up every command but Reconnect is dropped.
  std::expected<SendOutcome, SendError> send(LiveCommand command);

  // The next event; none once the task has ended and every queued event was taken.
  boost::asio::awaitable<std::optional<LiveEvent>> next_event();

  // Requests the close, waits for the task to finish (Close 1000, at most 1 s for the service),
  // then throws away the events still queued. No Ended event follows.
  boost::asio::awaitable<void> close();

 private:
  friend class LiveSessionFactory;
  LiveSessionHandle() = default;

  std::shared_ptr<detail::SessionShared> shared_;
  std::optional<runtime::Sender<LiveCommand>> commands_;
  std::optional<runtime::Receiver<LiveEvent>> events_;
  std::optional<runtime::WatchSender<bool>> close_;
  runtime::TaskHandle<void> task_;
};

class LiveSessionFactory {
 public:
  // Trusts the system CA bundle. `provider` may be null.
  LiveSessionFactory(std::shared_ptr<LiveAccount> account, std::shared_ptr<provider::Provider> provider,
                     boost::asio::any_io_executor executor);
  // Test builders: the connections also trust the anchors of `roots`.
  LiveSessionFactory(std::shared_ptr<LiveAccount> account, std::shared_ptr<provider::Provider> provider,
                     boost::asio::any_io_executor executor, tls::RootStore roots);

  // "LiveSessionFactory { account: .., provider: .. }".
  std::string debug_string() const;

  // None when voice can be used now, else the sentence to show. Voice goes only through the
  // gateway, so it needs the account ready besides the set-up's can_talk, or a test identity.
  std::optional<std::string> voice_readiness_message() const;

  // The provider settings' liveModel, trimmed, or "gemini-4-live".
  std::string live_model() const;

  // Starts the session task and returns at once; connecting happens inside the task.
  std::unique_ptr<LiveSessionHandle> open(LiveSessionConfig config) const;

 private:
  std::shared_ptr<LiveAccount> account_;
  std::shared_ptr<provider::Provider> provider_;
  boost::asio::any_io_executor executor_;
  tls::RootStore roots_;
};

}  // namespace zanvel::voice
