#include "core/cloud_coding/request.h"

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/cloud_coding/wire.h"
#include "core/runtime/timer.h"
#include "core/util/utf8.h"

namespace zanvel::cloud_coding::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::string_view kHeadEnd = "\r\n\r\n";

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

enum class Ready { Bytes, Wait, End };

// Takes what the socket already holds without waiting: a client usually sends its request with
// its connection, so the timed wait below is needed only when it has not.
Ready read_ready(tcp::socket& socket, std::string& buffer) {
  std::array<char, kReadChunk> chunk;
  boost::system::error_code error;
  socket.non_blocking(true, error);
  if (error) return Ready::Wait;
  const std::size_t count = socket.read_some(asio::buffer(chunk), error);
  if (error == asio::error::would_block || error == asio::error::try_again) return Ready::Wait;
  if (error || count == 0) return Ready::End;
  buffer.append(chunk.data(), count);
  return Ready::Bytes;
}

// Appends the next chunk; false at the end of input, a read error or `idle` without bytes.
asio::awaitable<bool> read_chunk(tcp::socket& socket, std::string& buffer, std::chrono::milliseconds idle) {
  const Ready ready = read_ready(socket, buffer);
  if (ready != Ready::Wait) co_return ready == Ready::Bytes;
  std::array<char, kReadChunk> chunk;
  auto read = co_await runtime::timeout(idle, socket.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable)));
  if (!read) co_return false;
  const auto [error, count] = *read;
  if (error || count == 0) co_return false;
  buffer.append(chunk.data(), count);
  co_return true;
}

}  // namespace

std::optional<std::string_view> Request::header(std::string_view name) const {
  auto found = headers.find(std::string(name));
  if (found == headers.end()) return std::nullopt;
  return std::string_view(found->second);
}

std::optional<Request> parse_head(std::string_view head) {
  if (!util::is_valid_utf8(head)) return std::nullopt;
  const auto first_end = head.find("\r\n");
  const std::string_view first = head.substr(0, first_end);
  const auto space = first.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  Request request;
  request.method = std::string(first.substr(0, space));
  const std::string_view after = first.substr(space + 1);
  const std::string_view target = after.substr(0, after.find(' '));
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  std::string_view rest = first_end == std::string_view::npos ? std::string_view() : head.substr(first_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.insert_or_assign(ascii_lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return request;
}

asio::awaitable<std::optional<Request>> read_request(tcp::socket& socket, std::chrono::milliseconds idle) {
  std::string buffer;
  std::size_t head_end = std::string::npos;
  while ((head_end = buffer.find(kHeadEnd)) == std::string::npos) {
    if (buffer.size() >= kMaxHead) co_return std::nullopt;
    const bool more = co_await read_chunk(socket, buffer, idle);
    if (!more) co_return std::nullopt;
  }
  auto request = parse_head(std::string_view(buffer).substr(0, head_end));
  if (!request) co_return std::nullopt;
  const std::uint64_t length = wire::content_length(request->header("content-length"));
  if (length > wire::kMaxBody) co_return std::nullopt;
  buffer.erase(0, head_end + kHeadEnd.size());
  while (buffer.size() < length) {
    const bool more = co_await read_chunk(socket, buffer, idle);
    if (!more) co_return std::nullopt;
  }
  buffer.resize(static_cast<std::size_t>(length));
  request->body = std::move(buffer);
  co_return request;
}

}  // namespace zanvel::cloud_coding::http
