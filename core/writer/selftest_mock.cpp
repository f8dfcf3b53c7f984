#include "core/writer/selftest_mock.h"

#include <nlohmann/json.hpp>

#include "core/net/response_writer.h"

namespace zanvel::writer::selftest_mock {

std::string canned_body() {
  const nlohmann::json reply{{"operation", "replace"}, {"text", kMockReplyText}};
  const nlohmann::json body{
      {"choices", nlohmann::json::array({{{"message", {{"content", reply.dump()}, {"role", "assistant"}}}}})}};
  return body.dump();
}

std::expected<MockModelServer, std::string> start(boost::asio::any_io_executor executor) {
  net::Handler handler = [](const net::Request&, net::ResponseWriter& writer) -> boost::asio::awaitable<void> {
    net::Response response;
    response.headers.set("Content-Type", "application/json");
    response.body = canned_body();
    co_await writer.send(std::move(response));
  };
  auto server = net::HttpServer::start(std::move(executor), std::move(handler));
  if (!server) return std::unexpected(server.error().message);
  return MockModelServer(std::move(*server));
}

}  // namespace zanvel::writer::selftest_mock
