// The writer self-test's mock model server: an OpenAI-compatible chat-completions stand-in on
// loopback that reads each whole request and answers every one with the same writer reply
// ("replace" with a fixed sentence). It looks at nothing it receives and keeps nothing. Served on
// the given executor; stop() is safe from any thread and also runs when the handle is dropped.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "core/net/http_server.h"

namespace zanvel::writer::selftest_mock {

inline constexpr std::string_view kMockReplyText = "I can meet tomorrow at 3 if that works for you.";

// {"choices":[{"message":{"content":<the writer reply>,"role":"assistant"}}]}, compact.
std::string canned_body();

class MockModelServer {
 public:
  explicit MockModelServer(std::unique_ptr<net::HttpServer> server) : server_(std::move(server)) {}
  // "http://127.0.0.1:PORT/v1", the base URL of an OpenAI-compatible back-end.
  std::string base_url() const { return server_->base_url() + "/v1"; }
  void stop() { server_->stop(); }

 private:
  std::unique_ptr<net::HttpServer> server_;
};

std::expected<MockModelServer, std::string> start(boost::asio::any_io_executor executor);

}  // namespace zanvel::writer::selftest_mock
