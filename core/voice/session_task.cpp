#include "core/voice/session_task.h"

#include <chrono>
#include <optional>
#include <random>
#include <utility>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/runtime/select.h"
#include "core/runtime/timer.h"
#include "core/voice/transport.h"
#include "core/voice/wire.h"

namespace zanvel::voice::detail {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr auto kConnectLimit = 60s;
constexpr auto kRetryStep = 400ms;
constexpr int kMaxRetries = 5;

// How one connection ended: with a reason, without one (goAway: reconnect at once), or because
// close was requested (stop without an event).
struct ConnectionEnd {
  std::optional<LiveEndReason> reason;
  bool stop = false;
};

struct CloseRequested {};

enum class Delivery { Delivered, QueueClosed, CloseRequested };

// Closes the TCP connection when the connection's scope ends, however it ends.
struct SocketGuard {
  std::shared_ptr<LiveSocket> socket;
  ~SocketGuard() { socket->abort(); }
};

// Reads frames one at a time into the task's one-slot inbox, so a task that stops taking them
// stops the reading.
asio::awaitable<void> read_frames(std::shared_ptr<LiveSocket> socket, runtime::Sender<Incoming> inbox,
                                  std::shared_ptr<SessionShared> shared) {
  for (;;) {
    Incoming incoming = co_await socket->read();
    const bool last = incoming.kind != Incoming::Kind::Message;
    if (!co_await inbox.send(std::move(incoming))) {
      co_return;
    }
    shared->wake.notify_waiters();
    if (last) {
      co_return;
    }
  }
}

LiveEndReason close_frame_reason(const Incoming& close) {
  if (!close.close_code) {
    return LiveEndReason::closed(1005);
  }
  if (*close.close_code == 1008) {
    return close.close_reason.empty() ? LiveEndReason::refused(0) : LiveEndReason::rejected(close.close_reason);
  }
  return LiveEndReason::closed(*close.close_code);
}

class Session {
 public:
  explicit Session(SessionTaskParts parts) : parts_(std::move(parts)) {}

  asio::awaitable<void> run() {
    executor_ = co_await asio::this_coro::executor;
    while (!close_requested()) {
      const ConnectionEnd end = co_await connect_and_serve();
      parts_.shared->ready = false;
      while (parts_.commands.try_recv()) {
      }
      if (end.stop || close_requested()) {
        break;
      }
      if (!end.reason) {
        ++parts_.shared->generation;
        continue;
      }
      if (!end.reason->is_retried() || retries_ >= kMaxRetries) {
        LiveEvent ended = event::Ended{*end.reason};
        co_await deliver(std::move(ended));
        break;
      }
      if (!co_await pause_before_retry()) {
        break;
      }
    }
    parts_.shared->ready = false;
    resumption_handle_.reset();
  }

 private:
  bool close_requested() const { return parts_.close.borrow(); }

  asio::awaitable<bool> close_or_give_up(runtime::Clock::duration limit, transport::ConnectAbort& abort) {
    auto outcome = co_await runtime::select(runtime::sleep_for(limit), parts_.close.changed());
    abort.abort();
    co_return outcome.index() == 1;
  }

  asio::awaitable<ConnectionEnd> connect_and_serve() {
    transport::ConnectAbort abort;
    auto raced = co_await runtime::select(
        transport::connect_live(executor_, *parts_.account, parts_.roots, abort), close_or_give_up(kConnectLimit, abort));
    if (raced.index() == 1) {
      if (std::get<1>(raced) || close_requested()) {
        co_return ConnectionEnd{std::nullopt, true};
      }
      co_return ConnectionEnd{LiveEndReason::transport_failed("connection timed out"), false};
    }
    auto& connected = std::get<0>(raced);
    if (!connected) {
      co_return ConnectionEnd{connected.error(), false};
    }
    co_return co_await serve(std::move(*connected));
  }

  // The pause before another attempt: true to connect again, false when close was requested.
  asio::awaitable<bool> pause_before_retry() {
    ++retries_;
    if (retries_ >= 2) {
      resumption_handle_.reset();
    }
    ++parts_.shared->generation;
    LiveEvent reconnecting = event::Reconnecting{};
    const Delivery delivery = co_await deliver(std::move(reconnecting));
    if (delivery != Delivery::Delivered) {
      co_return false;
    }
    auto outcome = co_await runtime::select(runtime::sleep_for(kRetryStep * retries_), parts_.close.changed());
    co_return outcome.index() == 0 && !close_requested();
  }

  // Puts an event on the queue, waiting while it is full, but never past a close request.
  // Callers name the event first: g++ 12 destroys a converted temporary argument of a coroutine
  // twice when it is created inside the co_await expression.
  asio::awaitable<Delivery> deliver(LiveEvent event) {
    if (close_requested()) {
      co_return Delivery::CloseRequested;
    }
    auto outcome = co_await runtime::select(parts_.events.send(std::move(event)), parts_.close.changed());
    if (outcome.index() == 1 || close_requested()) {
      co_return Delivery::CloseRequested;
    }
    co_return std::get<0>(outcome) ? Delivery::Delivered : Delivery::QueueClosed;
  }

  asio::awaitable<ConnectionEnd> serve(std::shared_ptr<LiveSocket> socket) {
    SocketGuard guard{socket};
    flags_ = {};
    auto setup = wire::build_setup(parts_.config, parts_.shared->holds_turns.load(), resumption_handle_);
    if (!co_await transport::send_json(*socket, setup)) {
      co_return ConnectionEnd{LiveEndReason::closed(1006), false};
    }
    auto [inbox_tx, inbox] = runtime::channel<Incoming>(1);
    asio::co_spawn(executor_, read_frames(socket, std::move(inbox_tx), parts_.shared), asio::detached);
    for (;;) {
      auto wake = parts_.shared->wake.notified();
      if (close_requested()) {
        co_await send_queued(*socket);
        co_await transport::close_orderly(*socket);
        co_return ConnectionEnd{std::nullopt, true};
      }
      const bool frame_first = (random_() & 1) != 0;
      std::optional<ConnectionEnd> end;
      bool served = false;
      for (int turn = 0; turn < 2 && !served; ++turn) {
        if ((turn == 0) == frame_first) {
          if (auto incoming = inbox.try_recv()) {
            served = true;
            end = co_await on_incoming(*socket, std::move(*incoming));
          }
        } else if (auto command = parts_.commands.try_recv()) {
          served = true;
          end = co_await on_command(*socket, std::move(*command));
        }
      }
      if (end) {
        if (end->stop) {
          if (close_requested()) co_await send_queued(*socket);
          co_await transport::close_orderly(*socket);
        }
        co_return *end;
      }
      if (!served) {
        co_await std::move(wake);
      }
    }
  }

  // What was queued before the close request still goes out, in order, before the close.
  asio::awaitable<void> send_queued(LiveSocket& socket) {
    while (auto command = parts_.commands.try_recv()) {
      if (std::holds_alternative<command::Reconnect>(*command)) continue;
      if (co_await on_command(socket, std::move(*command))) co_return;
    }
  }

  asio::awaitable<std::optional<ConnectionEnd>> send_frames(LiveSocket& socket, const LiveCommand& command) {
    for (const auto& document : wire::encode(command, flags_)) {
      if (!co_await transport::send_json(socket, document)) {
        co_return ConnectionEnd{LiveEndReason::closed(1006), false};
      }
    }
    co_return std::nullopt;
  }

  asio::awaitable<std::optional<ConnectionEnd>> on_command(LiveSocket& socket, LiveCommand command) {
    if (std::holds_alternative<command::Reconnect>(command)) {
      co_return ConnectionEnd{LiveEndReason::closed(1006), false};
    }
    if (!parts_.shared->ready) {
      co_return std::nullopt;
    }
    co_return co_await send_frames(socket, command);
  }

  asio::awaitable<std::optional<ConnectionEnd>> on_incoming(LiveSocket& socket, Incoming incoming) {
    switch (incoming.kind) {
      case Incoming::Kind::Close:
        co_return ConnectionEnd{close_frame_reason(incoming), false};
      case Incoming::Kind::End:
        co_return ConnectionEnd{LiveEndReason::closed(1006), false};
      case Incoming::Kind::Message:
        break;
    }
    for (auto& message : wire::decode_frame(incoming.payload)) {
      if (auto end = co_await on_server_message(socket, std::move(message))) {
        co_return end;
      }
    }
    co_return std::nullopt;
  }

  asio::awaitable<std::optional<ConnectionEnd>> on_server_message(LiveSocket& socket, LiveServerMessage message) {
    if (std::holds_alternative<server::SetupComplete>(message)) {
      retries_ = 0;
      parts_.shared->ready = true;
      LiveEvent ready = event::SessionReady{resumption_handle_.has_value()};
      co_return co_await on_event(std::move(ready));
    }
    if (auto* handle = std::get_if<server::ResumptionHandle>(&message)) {
      resumption_handle_ = std::move(handle->handle);
      co_return std::nullopt;
    }
    if (std::holds_alternative<server::GoAway>(message)) {
      parts_.shared->ready = false;
      co_await transport::close_orderly(socket);
      co_return ConnectionEnd{std::nullopt, false};
    }
    if (std::holds_alternative<server::ActivityStart>(message)) {
      flags_.activity_in_progress = true;
      if (!flags_.stream_end_deferred) {
        co_return std::nullopt;
      }
      flags_.stream_end_deferred = false;
      const LiveCommand stream_end = command::AudioStreamEnd{};
      co_return co_await send_frames(socket, stream_end);
    }
    auto& event = std::get<LiveEvent>(message);
    if (std::holds_alternative<event::ActivityEnded>(event)) {
      flags_.activity_in_progress = false;
    }
    co_return co_await on_event(std::move(event));
  }

  asio::awaitable<std::optional<ConnectionEnd>> on_event(LiveEvent event) {
    const Delivery delivery = co_await deliver(std::move(event));
    switch (delivery) {
      case Delivery::Delivered:
        co_return std::nullopt;
      case Delivery::QueueClosed:
        co_return ConnectionEnd{LiveEndReason::closed(1006), false};
      case Delivery::CloseRequested:
        break;
    }
    co_return ConnectionEnd{std::nullopt, true};
  }

  SessionTaskParts parts_;
  asio::any_io_executor executor_;
  std::optional<std::string> resumption_handle_;
  int retries_ = 0;
  wire::EncoderFlags flags_;
  std::minstd_rand random_{std::random_device{}()};
};

}  // namespace

asio::awaitable<void> run_session(SessionTaskParts parts) {
  Session session(std::move(parts));
  co_await session.run();
}

}  // namespace zanvel::voice::detail
