// The live voice connection: one WebSocket to the gateway's live route, authorised with the
// account's bearer, and the writing and orderly closing of it. Every call is one attempt at one
// address; nothing is cached between calls. Run on the session's strand.
#pragma once

#include <expected>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/voice/account_port.h"
#include "core/voice/end_reason.h"
#include "core/voice/live_socket.h"
#include "core/voice/tls_config.h"

namespace zanvel::voice::transport {

// Lets another branch on the same strand end a connect in progress: abort() cancels the name
// lookup or closes the socket the connect is working on, so its pending step ends at once.
class ConnectAbort {
 public:
  void abort();
  bool aborted() const { return aborted_; }
  // The step to run on abort(); runs at once when abort() came first.
  void on_abort(std::function<void()> step);

 private:
  bool aborted_ = false;
  std::function<void()> step_;
};

// Opens the socket on `executor` (the caller's strand). Errors: Refused, DailyLimit (429),
// Request and Transport, with the connection's texts. No time limit of its own.
boost::asio::awaitable<std::expected<std::shared_ptr<LiveSocket>, LiveError>> connect_live(
    boost::asio::any_io_executor executor, LiveAccount& account, const tls::RootStore& roots,
    ConnectAbort& abort);

// One compact text frame; a failure gives Closed 1006.
boost::asio::awaitable<std::expected<void, LiveError>> send_json(LiveSocket& socket, const nlohmann::json& value);

// Close 1000, then discard until the peer's Close, all within 1 second; every error is ignored
// and the TCP connection is closed afterwards.
boost::asio::awaitable<void> close_orderly(LiveSocket& socket);

}  // namespace zanvel::voice::transport
