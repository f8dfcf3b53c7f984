// Server-sent events read from a response body by the event-stream rules: "field: value" lines,
// "data" lines joined by "\n", an event dispatched at each empty line, comments (":") ignored,
// and an unfinished event at the end of the body dropped. Not thread-safe: one reader at a time.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/http_error.h"
#include "core/http/line_reader.h"
#include "core/http/response_stream.h"

namespace zanvel::http {

struct SseEvent {
  std::string event;  // the "event" field; empty when the event had none
  std::string data;
  std::string id;     // the last "id" seen on the stream, as the rules carry it over

  friend bool operator==(const SseEvent&, const SseEvent&) = default;
};

class SseParser {
 public:
  // Takes one line without its end; gives the event an empty line completes.
  std::optional<SseEvent> take_line(std::string_view line);
  // Bytes held for the event being read.
  std::size_t pending_bytes() const { return data_.size() + event_.size(); }

 private:
  std::string event_;
  std::string data_;
  std::string last_id_;
  bool has_data_ = false;
};

class SseReader {
 public:
  explicit SseReader(ResponseStream& stream, std::size_t max_event_bytes = kDefaultMaxLineBytes)
      : lines_(stream, max_event_bytes), max_event_bytes_(max_event_bytes) {}

  // The next event, std::nullopt at the end of the body, TooLarge for a line or event over the
  // limit, or the stream's error.
  boost::asio::awaitable<std::expected<std::optional<SseEvent>, HttpError>> next_event();

 private:
  LineReader lines_;
  SseParser parser_;
  std::size_t max_event_bytes_;
  bool first_line_ = true;
};

}  // namespace zanvel::http
