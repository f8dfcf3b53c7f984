// A small blocking HTTP client for plain threads (start-up, tools that have no coroutine): the same
// options, URL rules and errors as Client::send. Blocks the calling thread until the exchange ends;
// never call it on the runtime's threads. Safe to call from any thread.
#pragma once

#include <expected>
#include <functional>
#include <string_view>

#include "core/http/http_error.h"
#include "core/http/request.h"

namespace zanvel::http {

std::expected<Response, HttpError> send_blocking(Request request);

// Takes the next piece of a streamed body; false ends the transfer there.
using BodySink = std::function<bool(std::string_view bytes)>;

// Why a streamed exchange failed, and whether any body bytes had reached the sink by then.
struct StreamFailure {
  HttpError error;
  bool body_started = false;
};

// The same exchange with the body handed to `sink` as it arrives instead of collected, so no size
// limit applies; gives the final status. A sink that ends the transfer gives a failure with
// body_started set.
std::expected<long, StreamFailure> send_blocking_streamed(Request request, const BodySink& sink);

}  // namespace zanvel::http
