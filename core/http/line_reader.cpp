#include "core/http/line_reader.h"

#include <fmt/format.h>

namespace zanvel::http {

std::optional<std::string> LineSplitter::next_line() {
  if (skip_line_feed_ && start_ < buffer_.size()) {
    if (buffer_[start_] == '\n') ++start_;
    skip_line_feed_ = false;
  }
  const std::size_t end = buffer_.find_first_of("\r\n", start_ + scanned_);
  if (end == std::string::npos) {
    scanned_ = buffer_.size() - start_;
    compact();
    return std::nullopt;
  }
  std::string line = buffer_.substr(start_, end - start_);
  if (buffer_[end] == '\r') {
    const bool line_feed_known = end + 1 < buffer_.size();
    skip_line_feed_ = !line_feed_known;
    start_ = (line_feed_known && buffer_[end + 1] == '\n') ? end + 2 : end + 1;
  } else {
    start_ = end + 1;
  }
  scanned_ = 0;
  compact();
  return line;
}

std::optional<std::string> LineSplitter::finish() {
  if (skip_line_feed_ && start_ < buffer_.size() && buffer_[start_] == '\n') ++start_;
  skip_line_feed_ = false;
  if (start_ >= buffer_.size()) return std::nullopt;
  std::string line = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  scanned_ = 0;
  return line;
}

void LineSplitter::compact() {
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 4096 && start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

boost::asio::awaitable<std::expected<std::optional<std::string>, HttpError>> LineReader::next_line() {
  const auto too_large = [this] {
    return HttpError{HttpErrorKind::TooLarge, fmt::format("a line exceeds {} bytes", splitter_.max_line_bytes())};
  };
  for (;;) {
    // One read can bring a whole overlong line at once, so each cut line is checked too.
    auto line = body_ended_ ? splitter_.finish() : splitter_.next_line();
    if (line && line->size() > splitter_.max_line_bytes()) co_return std::unexpected(too_large());
    if (line || body_ended_) co_return std::move(line);
    if (splitter_.overflowed()) co_return std::unexpected(too_large());
    auto chunk = co_await stream_.next_bytes();
    if (!chunk) co_return std::unexpected(chunk.error());
    if (*chunk) {
      splitter_.feed(**chunk);
    } else {
      body_ended_ = true;
    }
  }
}

}  // namespace zanvel::http
