#include "core/voice/io_category.h"

#include <cerrno>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

namespace zanvel::voice {
namespace {

namespace asio = boost::asio;

TEST(IoCategory, NetworkFailuresShowTheirShortCategory) {
  const std::pair<boost::system::error_code, std::string> cases[] = {
      {{ECONNREFUSED, boost::system::system_category()}, "connection refused"},
      {{ECONNRESET, boost::system::system_category()}, "connection reset"},
      {{EHOSTUNREACH, boost::system::system_category()}, "host unreachable"},
      {{ETIMEDOUT, boost::system::system_category()}, "timed out"},
      {{EPIPE, boost::system::system_category()}, "broken pipe"},
      {{EPROTO, boost::system::system_category()}, "uncategorized error"},
      {asio::error::host_not_found, "invalid input parameter"},
      {asio::error::eof, "unexpected end of file"},
      {boost::beast::http::error::end_of_stream, "unexpected end of file"},
      {asio::ssl::error::stream_truncated, "unexpected end of file"},
      {{SSL_R_CERTIFICATE_VERIFY_FAILED, asio::error::get_ssl_category()}, "invalid data"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_TRUE(is_io_failure(error)) << error.message();
    EXPECT_EQ(io_category_text(error), text) << error.message();
  }
}

TEST(IoCategory, WebSocketAndHttpProtocolFailuresAreNotIoFailures) {
  EXPECT_FALSE(is_io_failure(boost::beast::websocket::error::bad_http_version));
  EXPECT_FALSE(is_io_failure(boost::beast::http::error::bad_version));
}

}  // namespace
}  // namespace zanvel::voice
