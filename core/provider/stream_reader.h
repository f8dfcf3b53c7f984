// The two routines every streaming back-end runs between sending its request and reading its
// events: the status check, and the line reader that cuts the streamed body into text lines.
// A LineReader belongs to one stream task; nothing is shared.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/response_stream.h"
#include "core/provider/provider_error.h"

namespace zanvel::provider::http {

// A line longer than this ends the stream with a failure.
inline constexpr std::size_t kMaxLineBytes = 4 * 1024 * 1024;

// Passes a 200 response unchanged. Any other status reads the whole body and fails with the
// service's message (error_from_status), or "{title} request failed ({status})" for another 2xx.
boost::asio::awaitable<std::expected<::zanvel::http::ResponseStream, ProviderError>> check_status(
    ::zanvel::http::ResponseStream response, std::string_view title);

class LineReader {
 public:
  LineReader(::zanvel::http::ResponseStream body, std::string title)
      : body_(std::move(body)), title_(std::move(title)) {}

  // The next line without its LF and one CR before it (invalid UTF-8 replaced), none at the end
  // of the body, or "{title} stream failed: {error}".
  boost::asio::awaitable<std::expected<std::optional<std::string>, ProviderError>> next_line();

 private:
  std::optional<std::string> take_line();
  std::string take_rest();

  ::zanvel::http::ResponseStream body_;
  std::string title_;
  std::string buffer_;
  std::size_t start_ = 0;    // first byte not yet returned
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
  bool ended_ = false;
};

// Cuts `bytes` into lines as LineReader does, for code that already holds a whole body.
std::string line_text(std::string_view raw);

}  // namespace zanvel::provider::http
