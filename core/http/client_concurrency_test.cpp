#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/http/client.h"
#include "core/net/test_loop.h"

namespace zanvel::http {
namespace {

using asio::ip::tcp;
using net::testing::Signal;
using net::testing::TestLoop;

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// A kept-alive HTTP/1.1 server that counts the connections it accepts. It holds every reply until
// `hold_until` requests have arrived in all, then answers each with its path.
class CountingServer {
 public:
  CountingServer(const asio::any_io_executor& executor, int hold_until)
      : acceptor_(executor, tcp::endpoint(asio::ip::address_v4::loopback(), 0)), hold_until_(hold_until) {
    asio::co_spawn(executor, accept_loop(), asio::detached);
  }

  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", acceptor_.local_endpoint().port(), path);
  }
  int connections() const { return connections_.load(); }

 private:
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor_.async_accept(kAwait);
      if (error) co_return;
      ++connections_;
      asio::co_spawn(acceptor_.get_executor(), serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    std::string buffer;
    for (;;) {
      auto [error, size] = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n", kAwait);
      if (error) co_return;
      const std::string head = buffer.substr(0, size);
      buffer.erase(0, size);
      if (++arrived_ >= hold_until_) all_in_.set();
      const bool released = co_await all_in_.wait_async();
      if (!released) co_return;
      const auto start = head.find(' ') + 1;
      const std::string path = head.substr(start, head.find(' ', start) - start);
      const std::string reply = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", path.size(), path);
      auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(reply), kAwait);
      if (write_error) co_return;
    }
  }

  tcp::acceptor acceptor_;
  const int hold_until_;
  std::atomic<int> connections_{0};
  std::atomic<int> arrived_{0};
  Signal all_in_;
};

class ClientConcurrencyTest : public ::testing::Test {
 protected:
  void TearDown() override { loop_.halt(); }

  // Sends a request for each path at once; each reply's body, or its error.
  std::vector<std::string> send_at_once(const CountingServer& server, const std::vector<std::string>& paths) {
    std::vector<std::future<std::expected<Response, HttpError>>> pending;
    for (const auto& path : paths) {
      Request request;
      request.url = server.url(path);
      pending.push_back(asio::co_spawn(loop_.executor(), client_.send(std::move(request)), asio::use_future));
    }
    std::vector<std::string> bodies;
    for (auto& reply : pending) {
      if (reply.wait_for(net::testing::kWaitLimit) != std::future_status::ready) {
        bodies.push_back("no reply in time");
        continue;
      }
      const auto response = reply.get();
      bodies.push_back(response ? response->body : response.error().message);
    }
    return bodies;
  }

  CountingServer& start_server(int hold_until) { return server_.emplace(loop_.executor(), hold_until); }

  TestLoop loop_{3};
  Client client_{loop_.executor()};
  // Stopped with the loop, before it goes.
  std::optional<CountingServer> server_;
};

// The server answers none of them before all have arrived: every request must be on the wire at
// once, also beyond the client's few multi handles, each on a connection of its own.
TEST_F(ClientConcurrencyTest, RequestsSentAtOnceAllRunAtOnceToTheirOwnReplies) {
  const std::vector<std::string> paths{"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"};
  const CountingServer& server = start_server(static_cast<int>(paths.size()));
  EXPECT_EQ(send_at_once(server, paths), paths);
  EXPECT_EQ(server.connections(), static_cast<int>(paths.size()));
}

// After three requests at once, requests one after another go over a connection already open: each
// goes where a connection waits unused, and a finished request leaves its place free.
TEST_F(ClientConcurrencyTest, RequestsOneAfterAnotherAfterABurstOpenNoNewConnection) {
  const CountingServer& server = start_server(3);
  ASSERT_EQ(send_at_once(server, {"/1", "/2", "/3"}), (std::vector<std::string>{"/1", "/2", "/3"}));
  ASSERT_EQ(server.connections(), 3);
  for (int i = 0; i < 10; ++i) {
    const std::string path = "/next" + std::to_string(i);
    EXPECT_EQ(send_at_once(server, {path}), std::vector<std::string>{path});
  }
  EXPECT_EQ(server.connections(), 3);
}

// A client made on a strand, as a task's first request makes it, drives its requests beside that
// strand: a handler holding the strand does not hold up a request sent meanwhile.
TEST_F(ClientConcurrencyTest, AClientMadeOnAStrandIsNotHeldUpByThatStrand) {
  const CountingServer& server = start_server(1);
  const asio::any_io_executor strand = asio::make_strand(loop_.executor());
  const Client on_strand(strand);
  Request request;
  request.url = server.url("/beside");
  auto reply = asio::co_spawn(loop_.executor(), on_strand.send(std::move(request)), asio::use_future);
  std::promise<bool> answered_while_held;
  auto held = answered_while_held.get_future();
  asio::post(strand, [&reply, &answered_while_held] {
    answered_while_held.set_value(reply.wait_for(net::testing::kWaitLimit) == std::future_status::ready);
  });
  ASSERT_EQ(held.wait_for(2 * net::testing::kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(held.get());
  ASSERT_EQ(reply.wait_for(net::testing::kWaitLimit), std::future_status::ready);
  const auto response = reply.get();
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "/beside");
}

}  // namespace
}  // namespace zanvel::http
