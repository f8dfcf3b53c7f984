#include "core/provider/sse_data.h"

#include "core/json/reader.h"
#include "core/util/text.h"

namespace zanvel::provider::http {

std::optional<Json> data_line_json(std::string_view line) {
  constexpr std::string_view kData = "data:";
  if (line.size() <= 4 || !line.starts_with(kData)) return std::nullopt;
  std::string_view rest = util::trim_whitespace(line.substr(kData.size()));
  if (rest.empty()) return std::nullopt;
  auto parsed = json::parse_sorted(rest, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

boost::asio::awaitable<void> forward_data_lines(LineReader& lines, const EventSender& events) {
  for (;;) {
    auto line = co_await lines.next_line();
    if (!line) {
      co_await send_event(events, line.error());
      co_return;
    }
    if (!*line) co_return;
    if (auto chunk = data_line_json(**line)) {
      const bool sent = co_await send_event(events, std::move(*chunk));
      if (!sent) co_return;
    }
  }
}

}  // namespace zanvel::provider::http
