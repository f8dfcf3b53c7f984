// The cost of one extension tool call: the request procedure on the echo fixture's echo_say
// against the bare zanvel_plugin + zanvel_plugin_free pair on the same request text, and a call
// through the request pool against a two-thread socketpair round trip plus that pair, in
// alternating rounds in one process. Goals: the procedure at most 2x the bare pair; the pooled
// call at most 1.5x the round trip plus the pair.
// Usage: extension_call [ROUNDS] (default 40). Exits 1 when a goal is missed.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <boost/asio/thread_pool.hpp>

#include "bench/verdict.h"
#include "build_paths.h"
#include "core/plugins/extension_abi.h"
#include "core/plugins/extension_library.h"
#include "core/plugins/request_runner.h"

namespace {

using zanvel::plugins::Json;

constexpr int kCallsPerRound = 2000;

// One byte there and back between this thread and an echoing one.
class SocketPairEcho {
 public:
  SocketPairEcho() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) std::abort();
    peer_ = std::thread([fd = fds_[1]] {
      char byte;
      while (::read(fd, &byte, 1) == 1) {
        if (::write(fd, &byte, 1) != 1) return;
      }
    });
  }
  ~SocketPairEcho() {
    ::shutdown(fds_[0], SHUT_RDWR);
    peer_.join();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void round_trip() {
    char byte = 1;
    if (::write(fds_[0], &byte, 1) != 1 || ::read(fds_[0], &byte, 1) != 1) std::abort();
  }

 private:
  int fds_[2];
  std::thread peer_;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
  auto library = zanvel::plugins::ExtensionLibrary::open(std::string(ZANVEL_PLUGIN_FIXTURES_DIR) + "/fixture_echo.so");
  if (!library) {
    fmt::print(stderr, "extension_call: {}\n", library.error());
    return 2;
  }
  auto plugin = reinterpret_cast<zanvel::plugins::PluginEntry>((*library)->symbol("zanvel_plugin"));
  auto free_reply = reinterpret_cast<zanvel::plugins::PluginFreeEntry>((*library)->symbol("zanvel_plugin_free"));
  const Json request = zanvel::plugins::call_request("echo_say", Json{{"text", "hi"}}, false);
  const std::string text = request.dump();
  if (zanvel::plugins::manager::call_extension(plugin, free_reply, request) != Json{{"said", "HI"}}) return 2;

  boost::asio::thread_pool pool(1);
  zanvel::plugins::RequestRunner runner(pool);
  SocketPairEcho echo;
  auto bare = [&] {
    for (int i = 0; i < kCallsPerRound; ++i) free_reply(plugin(text.c_str()));
  };
  auto procedure = [&] {
    for (int i = 0; i < kCallsPerRound; ++i) zanvel::plugins::manager::call_extension(plugin, free_reply, request);
  };
  auto round_trip_and_pair = [&] {
    for (int i = 0; i < kCallsPerRound; ++i) {
      echo.round_trip();
      free_reply(plugin(text.c_str()));
    }
  };
  auto pooled = [&] {
    for (int i = 0; i < kCallsPerRound; ++i) {
      runner.run([&] { return zanvel::plugins::manager::call_extension(plugin, free_reply, request); },
                 std::chrono::seconds(120));
    }
  };
  const auto times = zanvel::bench::alternating_rounds(rounds, {bare, procedure, round_trip_and_pair, pooled});
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("call_extension / bare entry pair", zanvel::bench::paired_ratio(times[1], times[0]), 2.0);
  verdicts.at_most("pooled call / socketpair round trip + pair", zanvel::bench::paired_ratio(times[3], times[2]), 1.5);
  fmt::print("bare pair {:.2f} us, call_extension {:.2f} us, round trip + pair {:.2f} us, pooled {:.2f} us\n",
             zanvel::bench::median(times[0]) * 1000 / kCallsPerRound, zanvel::bench::median(times[1]) * 1000 / kCallsPerRound,
             zanvel::bench::median(times[2]) * 1000 / kCallsPerRound, zanvel::bench::median(times[3]) * 1000 / kCallsPerRound);
  pool.join();
  return verdicts.exit_code();
}
