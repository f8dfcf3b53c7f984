#include "core/http/sse.h"

#include <fmt/format.h>

namespace zanvel::http {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::optional<SseEvent> SseParser::take_line(std::string_view line) {
  if (line.empty()) {
    std::optional<SseEvent> event;
    if (has_data_) {
      if (data_.ends_with('\n')) data_.pop_back();
      event = SseEvent{std::move(event_), std::move(data_), last_id_};
    }
    event_.clear();
    data_.clear();
    has_data_ = false;
    return event;
  }
  if (line.front() == ':') return std::nullopt;
  const auto colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "data") {
    data_.append(value);
    data_.push_back('\n');
    has_data_ = true;
  } else if (field == "event") {
    event_.assign(value);
  } else if (field == "id" && value.find('\0') == std::string_view::npos) {
    last_id_.assign(value);
  }
  return std::nullopt;
}

boost::asio::awaitable<std::expected<std::optional<SseEvent>, HttpError>> SseReader::next_event() {
  for (;;) {
    auto line = co_await lines_.next_line();
    if (!line) co_return std::unexpected(line.error());
    if (!*line) co_return std::optional<SseEvent>();
    std::string_view text = **line;
    if (first_line_ && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    first_line_ = false;
    if (auto event = parser_.take_line(text)) co_return std::move(event);
    if (parser_.pending_bytes() > max_event_bytes_) {
      co_return std::unexpected(
          HttpError{HttpErrorKind::TooLarge, fmt::format("an event exceeds {} bytes", max_event_bytes_)});
    }
  }
}

}  // namespace zanvel::http
