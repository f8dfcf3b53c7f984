#include "core/voice/io_category.h"

#include <cerrno>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>

namespace zanvel::voice {

namespace {

namespace asio = boost::asio;

const char* errno_text(int value) {
  switch (value) {
    case ENOENT: return "entity not found";
    case EACCES:
    case EPERM: return "permission denied";
    case ECONNREFUSED: return "connection refused";
    case ECONNRESET: return "connection reset";
    case EHOSTUNREACH: return "host unreachable";
    case ENETUNREACH: return "network unreachable";
    case ECONNABORTED: return "connection aborted";
    case ENOTCONN: return "not connected";
    case EADDRINUSE: return "address in use";
    case EADDRNOTAVAIL: return "address not available";
    case ENETDOWN: return "network down";
    case EPIPE: return "broken pipe";
    case EAGAIN: return "operation would block";
    case EINVAL: return "invalid input parameter";
    case ETIMEDOUT: return "timed out";
    case EINTR: return "operation interrupted";
    case ENOSYS:
    case EOPNOTSUPP: return "unsupported";
    case ENOMEM: return "out of memory";
    default: return "uncategorized error";
  }
}

}  // namespace

bool is_io_failure(const boost::system::error_code& error) {
  const auto& category = error.category();
  return category == boost::system::system_category() || category == boost::system::generic_category() ||
         category == asio::error::get_netdb_category() || category == asio::error::get_addrinfo_category() ||
         category == asio::error::get_misc_category() || category == asio::error::get_ssl_category() ||
         category == asio::ssl::error::get_stream_category() || error == boost::beast::http::error::end_of_stream;
}

std::string io_category_text(const boost::system::error_code& error) {
  const auto& category = error.category();
  if (category == asio::error::get_netdb_category() || category == asio::error::get_addrinfo_category()) {
    // A name without any address.
    return "invalid input parameter";
  }
  if (error == asio::error::eof || error == boost::beast::http::error::end_of_stream ||
      error == asio::ssl::error::stream_truncated) {
    return "unexpected end of file";
  }
  if (category == asio::error::get_ssl_category()) {
    return "invalid data";
  }
  if (error == asio::error::operation_aborted) {
    return "operation interrupted";
  }
  if (category == boost::system::system_category() || category == boost::system::generic_category()) {
    return errno_text(error.value());
  }
  return "other error";
}

}  // namespace zanvel::voice
