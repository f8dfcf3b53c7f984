// Splits a response body into lines ended by "\n", "\r\n" or "\r", as event streams and line-based
// formats need, with a bound on the length of one line. LineSplitter works on bytes handed to
// it; LineReader pulls them from a ResponseStream. Neither is thread-safe: one reader at a time.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/http_error.h"
#include "core/http/response_stream.h"

namespace zanvel::http {

inline constexpr std::size_t kDefaultMaxLineBytes = 8 * 1024 * 1024;

class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line_bytes = kDefaultMaxLineBytes) : max_line_bytes_(max_line_bytes) {}

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete line without its end, if one is in.
  std::optional<std::string> next_line();
  // After the last feed: the final line that had no end, once.
  std::optional<std::string> finish();
  // True once the unfinished line (the bytes after the last line end) has grown past the limit;
  // meaningful when next_line() has nothing to give.
  bool overflowed() const { return buffer_.size() - start_ > max_line_bytes_; }
  std::size_t max_line_bytes() const { return max_line_bytes_; }

 private:
  void compact();

  std::size_t max_line_bytes_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the unread part begins
  std::size_t scanned_ = 0;  // how far from start_ holds no line end
  bool skip_line_feed_ = false;  // a "\r" ended the last line; a "\n" right after belongs to it
};

class LineReader {
 public:
  explicit LineReader(ResponseStream& stream, std::size_t max_line_bytes = kDefaultMaxLineBytes)
      : stream_(stream), splitter_(max_line_bytes) {}

  // The next line, std::nullopt after the last, TooLarge for a line over the limit, or the
  // stream's error.
  boost::asio::awaitable<std::expected<std::optional<std::string>, HttpError>> next_line();

 private:
  ResponseStream& stream_;
  LineSplitter splitter_;
  bool body_ended_ = false;
};

}  // namespace zanvel::http
