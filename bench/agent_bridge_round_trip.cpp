// One question through the agent bridge and back: a coding-agent client on the bridge socket
// sends question_opened, the bridge publishes it, an island stand-in answers it with `deliver`,
// and the client reads answer_question. Beside it, a bare line echo over AF_UNIX carries the
// same bytes one way and back. Both run in alternating rounds on one runtime; the verdicts
// compare the bridge's median and 99th percentile with the echo's.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "bench/verdict.h"
#include "core/agent_bridge/bridge.h"
#include "core/agent_bridge/prompts.h"
#include "core/agent_bridge/server.h"
#include "core/runtime/runtime.h"
#include "core/util/test_scratch.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

namespace asio = boost::asio;
namespace bridge_ns = zanvel::agent_bridge;
using Local = asio::local::stream_protocol;
using Json = bridge_ns::Json;

constexpr int kRounds = 600;
constexpr int kWarmup = 50;

// A blocking client of one AF_UNIX socket that reads whole lines.
class LineClient {
 public:
  explicit LineClient(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      fmt::print(stderr, "cannot connect to {}\n", path);
      std::exit(2);
    }
  }
  ~LineClient() { ::close(fd_); }

  void send(const std::string& line) {
    std::size_t sent = 0;
    while (sent < line.size()) {
      const ssize_t n = ::write(fd_, line.data() + sent, line.size() - sent);
      if (n <= 0) std::exit(2);
      sent += static_cast<std::size_t>(n);
    }
  }
  std::string read_line() {
    while (true) {
      const auto newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      char chunk[65536];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) {
        fmt::print(stderr, "the connection ended\n");
        std::exit(2);
      }
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

std::string question_line(int round) {
  Json question{{"type", "question_opened"},
                {"request_id", fmt::format("req-{}", round)},
                {"session_id", "bench-1"},
                {"questions",
                 Json::array({{{"id", "q1"},
                               {"header", "Mode"},
                               {"question", "Pick a mode?"},
                               {"multi_select", false},
                               {"options", Json::array({{{"label", "Fast"}}, {{"label", "Safe"}}})}}})}};
  return question.dump() + "\n";
}

// The island: answers every question as soon as the bridge publishes it.
asio::awaitable<void> island(std::shared_ptr<bridge_ns::Bridge> bridge) {
  auto prompts = bridge->prompts_feed();
  std::set<std::string> answered;
  while (true) {
    for (const auto& item : prompts.borrow_and_update()) {
      if (item.kind != bridge_ns::PromptKind::AgentQuestion || !answered.insert(item.id).second) continue;
      bridge_ns::IslandAnswer answer;
      answer.item_id = item.id;
      answer.answers["q1"] = zanvel::records::PromptAnswerPayload{{"Safe"}, ""};
      bridge_ns::prompts::deliver(bridge, std::move(answer));
    }
    if (!co_await prompts.changed()) co_return;
  }
}

asio::awaitable<void> echo_connection(Local::socket socket) {
  asio::streambuf buffer;
  while (true) {
    auto [error, length] = co_await asio::async_read_until(socket, buffer, '\n', asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    std::string line(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + static_cast<long>(length));
    buffer.consume(length);
    auto [written, count] = co_await asio::async_write(socket, asio::buffer(line), asio::as_tuple(asio::use_awaitable));
    (void)count;
    if (written) co_return;
  }
}

asio::awaitable<void> echo_server(std::shared_ptr<Local::acceptor> acceptor) {
  while (true) {
    auto [error, socket] = co_await acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    asio::co_spawn(socket.get_executor(), echo_connection(std::move(socket)), asio::detached);
  }
}

double percentile(std::vector<double> samples, double fraction) {
  std::sort(samples.begin(), samples.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
  return samples[index];
}

}  // namespace

int main() {
  auto created = zanvel::runtime::Runtime::create({.workers = 4, .blocking_threads = 2});
  if (!created) return 2;
  auto runtime = std::move(*created);
  zanvel::util::testing::ScratchDir scratch;

  bridge_ns::BridgeConfig config;
  config.home = scratch.path();
  config.runtime = runtime.get();
  auto bridge = std::make_shared<bridge_ns::Bridge>(config);
  const std::string bridge_path = (scratch / "agent-bridge.sock").string();
  if (auto started = bridge_ns::server::start(bridge, bridge_path); !started) {
    fmt::print(stderr, "{}\n", started.error());
    return 2;
  }
  asio::co_spawn(runtime->executor(), island(bridge), asio::detached);

  const std::string echo_path = (scratch / "echo.sock").string();
  auto acceptor = std::make_shared<Local::acceptor>(runtime->executor(), Local::endpoint(echo_path));
  asio::co_spawn(runtime->executor(), echo_server(acceptor), asio::detached);

  LineClient agent(bridge_path);
  agent.send(Json{{"type", "hello"}, {"version", 1}, {"agent", "vek"}, {"session_id", "bench-1"}, {"title", "BENCH"},
                  {"cwd", "/tmp"}, {"surface", "tui"}, {"interactive", true}, {"pid", ::getpid()}}
                 .dump() +
             "\n");
  agent.read_line();
  LineClient echo(echo_path);

  int round = 0;
  auto through_bridge = [&] {
    agent.send(question_line(round));
    while (Json::parse(agent.read_line(), nullptr, false).value("type", "") != "answer_question") {
    }
  };
  auto through_echo = [&] {
    echo.send(question_line(round));
    echo.read_line();
  };
  for (int i = 0; i < kWarmup; ++i, ++round) {
    through_bridge();
    through_echo();
  }
  std::vector<double> bridge_ms, echo_ms;
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < kRounds; ++i, ++round) {
    const bool bridge_first = i % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      const bool bridge_turn = (k == 0) == bridge_first;
      const auto start = Clock::now();
      if (bridge_turn) {
        through_bridge();
      } else {
        through_echo();
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      (bridge_turn ? bridge_ms : echo_ms).push_back(ms);
    }
  }

  const double bridge_median = zanvel::bench::median(bridge_ms), echo_median = zanvel::bench::median(echo_ms);
  const double bridge_p99 = percentile(bridge_ms, 0.99), echo_p99 = percentile(echo_ms, 0.99);
  fmt::print("question round trip: bridge median {:.3f} ms, p99 {:.3f} ms; echo median {:.3f} ms, p99 {:.3f} ms ({} rounds)\n",
             bridge_median, bridge_p99, echo_median, echo_p99, kRounds);
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("agent bridge round trip median vs line echo", bridge_median / echo_median, 3.0);
  verdicts.at_most("agent bridge round trip p99 vs line echo", bridge_p99 / echo_p99, 6.0);
  boost::system::error_code ignored;
  acceptor->close(ignored);
  bridge_ns::teardown_state(*bridge);
  runtime->shutdown();
  return verdicts.exit_code();
}
