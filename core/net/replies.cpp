#include "core/net/replies.h"

#include "core/json/writer.h"

namespace zanvel::net {

Response json_response(unsigned status, const nlohmann::ordered_json& body) {
  return Response{status, {{"Content-Type", "application/json"}}, json::write_compact(body)};
}

Response text_response(unsigned status, std::string body) {
  return Response{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}

http::Headers event_stream_headers() {
  return {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
}

std::string sse_event(std::string_view data, std::string_view event) {
  std::string text;
  if (!event.empty()) {
    text.append("event: ").append(event).push_back('\n');
  }
  // Any line end in the data ("\r\n", "\r" or "\n") starts a new data line, as readers split them.
  for (;;) {
    const auto end = data.find_first_of("\r\n");
    text.append("data: ").append(data.substr(0, end)).push_back('\n');
    if (end == std::string_view::npos) break;
    const bool pair = data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n';
    data.remove_prefix(end + (pair ? 2 : 1));
  }
  text.push_back('\n');
  return text;
}

}  // namespace zanvel::net
