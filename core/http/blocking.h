// A small blocking HTTP client for plain threads (start-up, tools that have no coroutine): the same
// options, URL rules and errors as Client::send. Blocks the calling thread until the exchange ends;
// never call it on the runtime's threads. Safe to call from any thread.
#pragma once

#include <expected>

#include "core/http/http_error.h"
#include "core/http/request.h"

namespace zanvel::http {

std::expected<Response, HttpError> send_blocking(Request request);

}  // namespace zanvel::http
