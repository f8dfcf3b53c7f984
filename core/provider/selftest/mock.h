// The scripted loopback model server of the provider self-tests. Provider mode answers the Gemini,
// OpenAI-compatible and Anthropic paths with fixed replies and streams; local endpoint mode
// answers chat completions at "/{model}/chat/completions" with a reply that holds think and
// tool-call markup, and checks the Authorization header. Keeps no state between requests.
// Connections are served on the given executor; the handle may be stopped from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "core/net/http_server.h"

namespace zanvel::provider::selftest_mock {

enum class Mode { Provider, LocalEndpoint };

// The key the local-routing test saves for its custom back-end.
inline constexpr std::string_view kFixtureTextKey = "vendrox-pim";

struct MockRequest {
  std::string path;  // path and query as sent
  std::string body;
  std::optional<std::string> authorization;  // the last Authorization header, trimmed
};

struct MockResponse {
  std::uint16_t status = 200;
  std::string content_type;
  std::string body;
};

MockResponse route_provider_request(const MockRequest& request);
MockResponse route_local_request(const MockRequest& request);

class MockHttpServer {
 public:
  explicit MockHttpServer(std::unique_ptr<net::HttpServer> server) : server_(std::move(server)) {}
  // "http://127.0.0.1:PORT", no trailing slash.
  std::string base_url() const { return server_->base_url(); }
  std::uint16_t port() const { return server_->port(); }
  void stop() { server_->stop(); }

 private:
  std::unique_ptr<net::HttpServer> server_;
};

std::expected<MockHttpServer, std::string> start(boost::asio::any_io_executor executor, Mode mode);

}  // namespace zanvel::provider::selftest_mock
