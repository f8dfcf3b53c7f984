// The coding endpoint's relay cost: a stream of 2,000 server-sent events and a 1 MiB one-shot
// reply from a loopback gateway, fetched through the endpoint (key and model checks, the signed-in
// account's gateway call, the event relay), beside a bare TCP forwarder that pipes the same
// gateway's bytes to the client unchanged. Rounds alternate; the verdicts compare the endpoint's
// total time and time to the first event with the forwarder's, pair by pair. The account's own
// stream, read with no endpoint in front, is printed beside them to show where the time goes.

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "bench/verdict.h"
#include "core/account/account_test_support.h"
#include "core/cloud_coding/key.h"
#include "core/cloud_coding/service.h"
#include "core/runtime/runtime.h"
#include "core/util/test_scratch.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kEvents = 2000;
constexpr std::size_t kReplyBytes = 1 << 20;
constexpr int kRounds = 30;
constexpr std::string_view kPrompt = R"({"contents":[{"parts":[{"text":"Write the function."}],"role":"user"}]})";

std::string event(int index) {
  return fmt::format(R"(data: {{"candidates":[{{"content":{{"parts":[{{"text":"token {} of the reply "}}],"role":"model"}}}}]}})"
                     "\n\n",
                     index);
}

std::string one_shot_reply() {
  std::string text(kReplyBytes - 64, 'x');
  return R"({"candidates":[{"content":{"parts":[{"text":")" + text + R"("}],"role":"model"}}]})";
}

// When the gateway last had a whole stream request, and began and ended writing its events.
struct GatewayMarks {
  std::atomic<Clock::rep> request_in{0}, first_write{0}, last_write{0};
};
GatewayMarks gateway_marks;

void mark(std::atomic<Clock::rep>& at) { at.store(Clock::now().time_since_epoch().count()); }

// The gateway: the token route, then "/v1/generate" as a stream (one write an event) or a
// one-shot reply, chosen by the envelope's "stream".
asio::awaitable<void> gateway_connection(tcp::socket socket) {
  std::string request;
  std::array<char, 8192> chunk;
  std::size_t body_start = std::string::npos, length = 0;
  while (body_start == std::string::npos || request.size() < body_start + length) {
    auto [error, count] = co_await socket.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    request.append(chunk.data(), count);
    if (body_start == std::string::npos) {
      const auto blank = request.find("\r\n\r\n");
      if (blank == std::string::npos) continue;
      body_start = blank + 4;
      std::string head = request.substr(0, blank);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const auto at = head.find("content-length:"); at != std::string::npos) length = std::stoul(head.substr(at + 15));
    }
  }
  auto send = [&socket](std::string bytes) -> asio::awaitable<bool> {
    auto [error, count] = co_await asio::async_write(socket, asio::buffer(bytes), asio::as_tuple(asio::use_awaitable));
    (void)count;
    co_return !error;
  };
  if (request.find("/v1/token") != std::string::npos) {
    const std::string body = R"({"id_token":"bench-id","refresh_token":"r1","expires_in":"3600"})";
    co_await send(fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
                              "Connection: close\r\n\r\n{}", body.size(), body));
  } else if (request.find(R"("stream":true)") != std::string::npos) {
    mark(gateway_marks.request_in);
    if (co_await send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n")) {
      mark(gateway_marks.first_write);
      for (int i = 0; i < kEvents; ++i) {
        if (!co_await send(event(i))) break;
      }
    }
    mark(gateway_marks.last_write);
  } else {
    const std::string body = one_shot_reply();
    co_await send(fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
                              "Connection: close\r\n\r\n{}", body.size(), body));
  }
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> serve(std::shared_ptr<tcp::acceptor> acceptor, asio::awaitable<void> (*handle)(tcp::socket)) {
  while (true) {
    auto [error, socket] = co_await acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    asio::co_spawn(socket.get_executor(), handle(std::move(socket)), asio::detached);
  }
}

std::shared_ptr<tcp::acceptor> listen_loopback(asio::any_io_executor executor) {
  return std::make_shared<tcp::acceptor>(executor, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
}

std::uint16_t gateway_port = 0;

asio::awaitable<void> pipe(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
  std::array<char, 65536> chunk;
  while (true) {
    auto [error, count] = co_await from->async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (error) break;
    auto [written, sent] = co_await asio::async_write(*to, asio::buffer(chunk.data(), count), asio::as_tuple(asio::use_awaitable));
    (void)sent;
    if (written) break;
  }
  boost::system::error_code ignored;
  to->shutdown(tcp::socket::shutdown_send, ignored);
}

// The bare forwarder: one upstream connection a client, bytes piped both ways.
asio::awaitable<void> forward_connection(tcp::socket accepted) {
  auto client = std::make_shared<tcp::socket>(std::move(accepted));
  auto upstream = std::make_shared<tcp::socket>(client->get_executor());
  auto [error] = co_await upstream->async_connect({asio::ip::address_v4::loopback(), gateway_port},
                                                  asio::as_tuple(asio::use_awaitable));
  if (error) co_return;
  asio::co_spawn(client->get_executor(), pipe(client, upstream), asio::detached);
  co_await pipe(upstream, client);
}

struct Timing {
  double first_ms = 0;
  double total_ms = 0;
  std::size_t bytes = 0;
  // A stream's phases: until the gateway had the request, its own writes, and from its last
  // write to the client's end.
  double request_ms = 0, writes_ms = 0, end_ms = 0;
};

double ms_between(Clock::rep from, Clock::rep to) {
  return std::chrono::duration<double, std::milli>(Clock::duration(to - from)).count();
}

// Sends `request` and reads to the end; the first event's time is when "data:" first arrived.
Timing fetch(std::uint16_t port, const std::string& request) {
  asio::io_context io;
  tcp::socket socket(io);
  const auto start = Clock::now();
  socket.connect({asio::ip::address_v4::loopback(), port});
  asio::write(socket, asio::buffer(request));
  Timing timing;
  std::string seen;
  std::array<char, 65536> chunk;
  boost::system::error_code error;
  while (true) {
    const std::size_t count = socket.read_some(asio::buffer(chunk), error);
    if (error) break;
    if (timing.first_ms == 0) {
      seen.append(chunk.data(), count);
      if (seen.find("data:") != std::string::npos) {
        timing.first_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      if (seen.size() > 4096) seen.erase(0, seen.size() - 16);
    }
    timing.bytes += count;
  }
  const auto end = Clock::now();
  timing.total_ms = std::chrono::duration<double, std::milli>(end - start).count();
  timing.request_ms = ms_between(start.time_since_epoch().count(), gateway_marks.request_in.load());
  timing.writes_ms = ms_between(gateway_marks.first_write.load(), gateway_marks.last_write.load());
  timing.end_ms = ms_between(gateway_marks.last_write.load(), end.time_since_epoch().count());
  return timing;
}

std::string post(std::string_view target, std::string_view body, const std::string& header) {
  return fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1\r\n{}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                     target, header, body.size(), body);
}

std::string envelope(bool stream) {
  return fmt::format(R"({{"body":{},"model":"gemini-4-neon","pot":"coding","stream":{}}})", kPrompt, stream);
}

// Milliseconds from the gateway call to the end of its stream, read straight from the account.
asio::awaitable<double> drain_account_stream(std::shared_ptr<zanvel::account::AccountService> account) {
  const auto start = Clock::now();
  auto stream = co_await account->connect_sealed_gateway("generate", envelope(true), std::chrono::seconds(60));
  while (stream) {
    auto chunk = co_await stream->next_bytes();
    if (!chunk || !*chunk) break;
  }
  co_return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  auto gateway_runtime = zanvel::runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
  auto runtime = zanvel::runtime::Runtime::create({.workers = 4, .blocking_threads = 2});
  if (!gateway_runtime || !runtime) return 2;
  auto gateway = listen_loopback((*gateway_runtime)->executor());
  gateway_port = gateway->local_endpoint().port();
  asio::co_spawn((*gateway_runtime)->executor(), serve(gateway, &gateway_connection), asio::detached);
  auto forwarder = listen_loopback((*runtime)->executor());
  asio::co_spawn((*runtime)->executor(), serve(forwarder, &forward_connection), asio::detached);

  zanvel::util::testing::ScratchDir home, profile;
  home.write("account.json", R"({"refreshToken":"r1"})");
  const std::string base = fmt::format("http://127.0.0.1:{}", gateway_port);
  auto account = zanvel::account::testing::make_service(
      **runtime, {.home = home.path(), .settings = {{"gatewayURL", base}, {"firebaseAPIKey", "bench"}}, .token_url = base + "/v1/token"},
      std::make_shared<zanvel::account::ManualClock>(zanvel::account::testing::kStart));
  zanvel::cloud_coding::ServicePorts ports{[] { return false; }, [](std::string_view) {}};
  auto endpoint = zanvel::cloud_coding::start_endpoint(profile.path(), 0, account, (*runtime)->executor(), ports);
  if (!endpoint) {
    fmt::print(stderr, "{}\n", endpoint.error().message());
    return 2;
  }
  const std::string key_header = "x-goog-api-key: " + zanvel::cloud_coding::key::load_or_create(profile.path()).value();
  const std::string bearer = "Authorization: Bearer bench-id";
  const std::string stream_via_endpoint =
      post("/v1beta/models/gemini-4-neon:streamGenerateContent?alt=sse", kPrompt, key_header);
  const std::string once_via_endpoint = post("/v1beta/models/gemini-4-neon:generateContent", kPrompt, key_header);
  const std::string stream_via_forwarder = post("/v1/generate", envelope(true), bearer);
  const std::string once_via_forwarder = post("/v1/generate", envelope(false), bearer);
  const std::uint16_t endpoint_port = endpoint->port, forwarder_port = forwarder->local_endpoint().port();

  // Warm-up: the token refresh and the first connections.
  const Timing check = fetch(endpoint_port, stream_via_endpoint);
  fetch(forwarder_port, stream_via_forwarder);
  if (check.first_ms == 0) {
    fmt::print(stderr, "the endpoint sent no event\n");
    return 2;
  }
  // The account's own stream, with no endpoint in front: where the relay's time goes.
  std::vector<double> alone_total;
  for (int round = 0; round < kRounds; ++round) {
    alone_total.push_back(asio::co_spawn((*runtime)->executor(), drain_account_stream(account), asio::use_future).get());
  }
  std::vector<double> stream_total[2], stream_first[2], once_total[2], phases[2][3];
  for (int round = 0; round < kRounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const int which = (k + round) % 2;  // 0: endpoint, 1: forwarder
      const Timing streamed = fetch(which == 0 ? endpoint_port : forwarder_port,
                                    which == 0 ? stream_via_endpoint : stream_via_forwarder);
      stream_total[which].push_back(streamed.total_ms);
      stream_first[which].push_back(streamed.first_ms);
      phases[which][0].push_back(streamed.request_ms);
      phases[which][1].push_back(streamed.writes_ms);
      phases[which][2].push_back(streamed.end_ms);
      const Timing once = fetch(which == 0 ? endpoint_port : forwarder_port,
                                which == 0 ? once_via_endpoint : once_via_forwarder);
      once_total[which].push_back(once.total_ms);
    }
  }
  using zanvel::bench::median;
  fmt::print("stream of {} events: endpoint {:.2f} ms (first event {:.2f} ms), forwarder {:.2f} ms (first event {:.2f} ms)\n",
             kEvents, median(stream_total[0]), median(stream_first[0]), median(stream_total[1]), median(stream_first[1]));
  fmt::print("the account's stream alone, without the endpoint: {:.2f} ms\n", median(alone_total));
  fmt::print("stream phases (request in at the gateway / the gateway's writes / its last write to the end): "
             "endpoint {:.2f} / {:.2f} / {:.2f} ms, forwarder {:.2f} / {:.2f} / {:.2f} ms\n",
             median(phases[0][0]), median(phases[0][1]), median(phases[0][2]), median(phases[1][0]),
             median(phases[1][1]), median(phases[1][2]));
  fmt::print("one-shot reply of {} bytes: endpoint {:.2f} ms, forwarder {:.2f} ms ({} rounds)\n", kReplyBytes,
             median(once_total[0]), median(once_total[1]), kRounds);
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("coding relay stream total vs bare forwarder", zanvel::bench::paired_ratio(stream_total[0], stream_total[1]), 1.3);
  verdicts.at_most("coding relay first event vs bare forwarder", zanvel::bench::paired_ratio(stream_first[0], stream_first[1]), 2.0);
  verdicts.at_most("coding relay 1 MiB reply vs bare forwarder", zanvel::bench::paired_ratio(once_total[0], once_total[1]), 1.3);
  endpoint->fire();
  boost::system::error_code ignored;
  forwarder->close(ignored);
  gateway->close(ignored);
  (*runtime)->shutdown();
  (*gateway_runtime)->shutdown();
  return verdicts.exit_code();
}
