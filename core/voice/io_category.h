// The short category text of an I/O failure met on a network connection ("connection refused",
// "invalid data", ...), as the live voice connection reports it. Pure; safe from any thread.
#pragma once

#include <string>

#include <boost/system/error_code.hpp>

namespace zanvel::voice {

std::string io_category_text(const boost::system::error_code& error);

// True for failures of name resolution, sockets and TLS; false for the WebSocket and HTTP layers.
bool is_io_failure(const boost::system::error_code& error);

}  // namespace zanvel::voice
