// Test support for the coding endpoint: an account-port double whose one-shot reply and stream
// the test sets, a loopback gateway that plays a scripted stream chunk by chunk, and a blocking
// loopback client. For tests only.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/http/client.h"
#include "core/provider/account_port.h"

namespace zanvel::cloud_coding::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Writes its chunks to each connection after reading the request head; a chunk marked `held`
// waits until release() was called.
class ScriptedGateway {
 public:
  struct Chunk {
    std::string bytes;
    bool held = false;
  };

  explicit ScriptedGateway(std::vector<Chunk> chunks) : chunks_(std::move(chunks)), acceptor_(io_) {
    const tcp::endpoint where(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(where.protocol());
    acceptor_.bind(where);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedGateway() {
    release();
    boost::system::error_code ignored;
    // A connection of our own wakes the blocking accept.
    tcp::socket wake(io_);
    stopping_ = true;
    wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_), ignored);
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1/generate"; }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  void serve() {
    while (true) {
      tcp::socket socket(io_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      if (error || stopping_) return;
      std::string head;
      char byte;
      while (head.find("\r\n\r\n") == std::string::npos && asio::read(socket, asio::buffer(&byte, 1), error) == 1) {
        head += byte;
      }
      std::string lowered = head;
      for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const auto at = lowered.find("content-length:"); at != std::string::npos) {
        std::string body(std::stoul(head.substr(at + 15)), '\0');
        asio::read(socket, asio::buffer(body), error);
      }
      for (const Chunk& chunk : chunks_) {
        if (chunk.held) {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [this] { return released_; });
        }
        asio::write(socket, asio::buffer(chunk.bytes), error);
      }
      socket.shutdown(tcp::socket::shutdown_both, error);
    }
  }

  std::vector<Chunk> chunks_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  bool stopping_ = false;
};

// The account port with set answers; it records what the endpoint forwards.
class AccountDouble final : public provider::AccountService {
 public:
  explicit AccountDouble(asio::any_io_executor executor) : client_(executor) {}

  std::expected<std::string, provider::AccountError> once = std::string("{}");
  std::optional<provider::AccountError> stream_error;
  std::string stream_url;  // the scripted gateway's address

  provider::AccountState state() const override { return {}; }

  asio::awaitable<std::expected<std::string, provider::AccountError>> connect_gateway_core(
      std::chrono::milliseconds, std::string operation, std::string body) override {
    note(operation, body);
    co_return once;
  }

  asio::awaitable<std::expected<::zanvel::http::ResponseStream, provider::AccountError>> connect_sealed_gateway(
      std::string operation, std::string body, std::chrono::milliseconds) override {
    note(operation, body);
    if (stream_error) co_return std::unexpected(*stream_error);
    ::zanvel::http::Request request;
    request.method = "POST";
    request.url = stream_url;
    request.body = body;
    request.allow_plain_http = ::zanvel::http::AllowPlainHttp::Yes;
    auto stream = co_await client_.stream(std::move(request));
    if (!stream) co_return std::unexpected(provider::AccountError{"stream failed", std::nullopt});
    co_return std::move(*stream);
  }

  std::vector<std::string> forwarded() const {
    std::lock_guard lock(mutex_);
    return forwarded_;
  }

 private:
  void note(const std::string& operation, const std::string& body) {
    std::lock_guard lock(mutex_);
    forwarded_.push_back(operation + " " + body);
  }

  ::zanvel::http::Client client_;
  mutable std::mutex mutex_;
  std::vector<std::string> forwarded_;
};

// A blocking loopback client of the endpoint.
class Client {
 public:
  explicit Client(unsigned short port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  }
  void send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes)); }
  // Everything up to the end of the connection.
  std::string read_all() {
    boost::system::error_code error;
    std::string all;
    char chunk[4096];
    while (true) {
      const std::size_t count = socket_.read_some(asio::buffer(chunk), error);
      if (error) return all;
      all.append(chunk, count);
    }
  }
  // What arrives within `limit` (nothing: empty).
  std::string read_for(std::chrono::milliseconds limit) {
    timeval wait{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char chunk[4096];
    const ssize_t count = ::recv(socket_.native_handle(), chunk, sizeof chunk, 0);
    timeval none{};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    return count > 0 ? std::string(chunk, static_cast<std::size_t>(count)) : std::string();
  }
  int native_handle() { return socket_.native_handle(); }
  // Reads until `text` has arrived; gives all that was read.
  std::string read_until(std::string_view text) {
    while (received_.find(text) == std::string::npos) {
      char chunk[4096];
      boost::system::error_code error;
      const std::size_t count = socket_.read_some(asio::buffer(chunk), error);
      if (error) break;
      received_.append(chunk, count);
    }
    return received_;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  std::string received_;
};

// A POST of `body` to `target` with the headers given (each "Name: value").
inline std::string post(std::string_view target, std::string_view body, std::vector<std::string> headers = {}) {
  std::string request = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const std::string& header : headers) request += header + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request += body;
  return request;
}

}  // namespace zanvel::cloud_coding::testing
