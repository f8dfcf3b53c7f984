// Reading one request of the coding endpoint from its connection: the head up to the blank
// line (64 KiB at most), its request line and headers, and exactly Content-Length bytes of body.
// Runs on the connection's task.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace zanvel::cloud_coding::http {

inline constexpr std::size_t kReadChunk = 4096;
inline constexpr std::size_t kMaxHead = 65'536;

struct Request {
  std::string method;
  std::string path;
  std::optional<std::string> query;  // the part after the first "?"
  std::map<std::string, std::string> headers;  // names trimmed and lower-cased
  std::string body;

  std::optional<std::string_view> header(std::string_view name) const;
};

// The head's request line and headers; none when the head is not UTF-8 or has no target.
std::optional<Request> parse_head(std::string_view head);

// One request, or none when the peer gives up, breaks a limit, or sends nothing for `idle`.
boost::asio::awaitable<std::optional<Request>> read_request(boost::asio::ip::tcp::socket& socket,
                                                            std::chrono::milliseconds idle);

}  // namespace zanvel::cloud_coding::http
