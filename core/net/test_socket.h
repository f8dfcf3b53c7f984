// For tests: a plain blocking TCP client to 127.0.0.1 whose every read is bounded by poll(), to
// send hand-made requests to the loopback server and read what comes back. Not for product code.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zanvel::net::testing {

class TestSocket {
 public:
  explicit TestSocket(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;
  ~TestSocket() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool connected() const { return connected_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Reads until the peer closes or `limit` passes; `closed` tells which.
  std::string read_until_closed(std::chrono::milliseconds limit, bool* closed = nullptr) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended) {
      const auto piece = read_some(deadline);
      if (!piece) break;
      ended = piece->empty();
      received += *piece;
    }
    if (closed) *closed = ended;
    return received;
  }

  // Reads one response with a Content-Length body (or none): head and body as received.
  std::optional<std::string> read_response(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(deadline)) return std::nullopt;
    }
    head_end += 4;
    const std::size_t body_size = content_length(std::string_view(pending_).substr(0, head_end));
    while (pending_.size() < head_end + body_size) {
      if (!fill(deadline)) return std::nullopt;
    }
    std::string response = pending_.substr(0, head_end + body_size);
    pending_.erase(0, head_end + body_size);
    return response;
  }

  // A HEAD reply has a Content-Length but no body.
  std::optional<std::string> read_head(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(deadline)) return std::nullopt;
    }
    std::string head = pending_.substr(0, head_end + 4);
    pending_.erase(0, head_end + 4);
    return head;
  }

 private:
  // An empty string: the peer closed. None: the deadline passed or the read failed.
  std::optional<std::string> read_some(std::chrono::steady_clock::time_point deadline) {
    if (!pending_.empty()) return std::exchange(pending_, {});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[16384];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0) return std::string();  // a reset counts as closed
    return std::string(buffer, static_cast<std::size_t>(got));
  }

  bool fill(std::chrono::steady_clock::time_point deadline) {
    std::string keep = std::exchange(pending_, {});
    const auto piece = read_some(deadline);
    pending_ = std::move(keep);
    if (!piece || piece->empty()) return false;
    pending_ += *piece;
    return true;
  }

  static std::size_t content_length(std::string_view head) {
    constexpr std::string_view kName = "\r\ncontent-length:";
    std::string lower(head);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find(kName);
    if (at == std::string::npos) return 0;
    return std::stoul(lower.substr(at + kName.size()));
  }

  int fd_;
  bool connected_ = false;
  std::string pending_;
};

}  // namespace zanvel::net::testing
