#include "core/provider/stream_reader.h"

#include <fmt/format.h>

#include "core/provider/http_status.h"
#include "core/util/utf8.h"

namespace zanvel::provider::http {

std::string line_text(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (util::is_valid_utf8(raw)) return std::string(raw);
  return util::utf8_lossy(raw);
}

boost::asio::awaitable<std::expected<::zanvel::http::ResponseStream, ProviderError>> check_status(
    ::zanvel::http::ResponseStream response, std::string_view title) {
  long status = response.status();
  if (status == 200) co_return std::move(response);
  std::string title_text(title);
  std::string body;
  for (;;) {
    auto chunk = co_await response.next_bytes();
    if (!chunk) {
      body.clear();
      break;
    }
    if (!*chunk) break;
    body += **chunk;
  }
  if (auto failure = error_from_status(status, body, title_text)) co_return std::unexpected(std::move(*failure));
  co_return std::unexpected(ProviderError::failed(fmt::format("{} request failed ({})", title_text, status),
                                                  static_cast<std::uint16_t>(status)));
}

std::optional<std::string> LineReader::take_line() {
  std::size_t feed = buffer_.find('\n', start_ + scanned_);
  if (feed == std::string::npos) {
    scanned_ = buffer_.size() - start_;
    return std::nullopt;
  }
  std::string line = line_text(std::string_view(buffer_).substr(start_, feed - start_));
  start_ = feed + 1;
  scanned_ = 0;
  return line;
}

std::string LineReader::take_rest() {
  std::string line = line_text(std::string_view(buffer_).substr(start_));
  buffer_.clear();
  start_ = scanned_ = 0;
  return line;
}

boost::asio::awaitable<std::expected<std::optional<std::string>, ProviderError>> LineReader::next_line() {
  const auto overlong = [this] {
    return ProviderError::failed(fmt::format("{} stream failed: line longer than 4 MiB", title_));
  };
  for (;;) {
    std::optional<std::string> line = take_line();
    if (!line && ended_ && start_ < buffer_.size()) line = take_rest();
    // One read can bring a whole overlong line at once, so each cut line is checked too.
    if (line && line->size() > kMaxLineBytes) co_return std::unexpected(overlong());
    if (line || ended_) co_return std::move(line);
    if (buffer_.size() - start_ > kMaxLineBytes) co_return std::unexpected(overlong());
    // Returned lines are dropped from the front before more bytes are appended.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    auto chunk = co_await body_.next_bytes();
    if (!chunk) {
      co_return std::unexpected(ProviderError::failed(fmt::format("{} stream failed: {}", title_, chunk.error().message)));
    }
    if (!*chunk) {
      ended_ = true;
    } else {
      buffer_ += **chunk;
    }
  }
}

}  // namespace zanvel::provider::http
