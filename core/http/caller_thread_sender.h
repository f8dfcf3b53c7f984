// Sends a request on the thread that awaits it, through a curl multi handle of its own that keeps
// its connections open from one request to the next. No other thread takes part, so a warm
// request costs no hand-over between threads. It blocks the awaiting thread for the whole
// exchange; to keep that from tying up a thread pool, only one such request runs in the whole
// process at a time, and try_send gives none while one runs or on a machine with a single
// hardware thread (the caller then sends another way).
// It takes https requests only: plain http reaches only this machine's loopback, whose server may
// be served by the very threads the caller would block.
// Cancelling the awaiting coroutine, or close(), ends the request at once with Cancelled. Safe to
// call from any thread.
#pragma once

#include <expected>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/http/http_error.h"
#include "core/http/request.h"

namespace zanvel::http {

namespace asio = boost::asio;

class CallerThreadSender {
 public:
  CallerThreadSender();
  CallerThreadSender(const CallerThreadSender&) = delete;
  CallerThreadSender& operator=(const CallerThreadSender&) = delete;
  // Calls close(); a request still running ends with Cancelled.
  ~CallerThreadSender();

  // The whole exchange (body collected up to request.max_response_bytes), or none when the
  // process's one caller-thread request is already running or `request` is not https; `request`
  // is moved from only when it is sent. Await it at once: it refers to `request`.
  asio::awaitable<std::optional<std::expected<Response, HttpError>>> try_send(Request& request) const;

  // Ends a running request with Cancelled and refuses later ones the same way.
  void close();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zanvel::http
