// One zanvel_core_memory call over the pipes of a `zanvel --mcp` child, beside a bare JSON-RPC
// echo child on the same kind of pipes (this program started again with "--echo"). Goal: within
// 2x. The two children answer in alternating rounds.
// Usage: mcp_round_trip [ROUNDS] (default 3000). Exits 1 when a goal is missed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/verdict.h"
#include "core/memory/repo.h"
#include "core/util/child_process.h"
#include "core/util/scratch_folder.h"
#include "build_paths.h"

namespace {

using namespace zanvel;

constexpr const char* kCall =
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"zanvel_core_memory","arguments":{}}})"
    "\n";

// Reads a line, answers it with an empty result under its id; the echo child's whole work.
int run_echo() {
  std::ios::sync_with_stdio(false);
  for (std::string line; std::getline(std::cin, line);) {
    const auto message = nlohmann::json::parse(line, nullptr, false);
    const nlohmann::json reply = {{"jsonrpc", "2.0"}, {"id", message.value("id", nlohmann::json())}, {"result", {}}};
    std::cout << reply.dump() << "\n" << std::flush;
  }
  return 0;
}

bool round_trip(util::ChildProcess& child) {
  if (!child.write_all(kCall)) return false;
  const auto line = child.read_line();
  return line && *line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--echo") == 0) return run_echo();
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3000;
  auto home = util::ScratchFolder::create_temporary("zanvel-bench-mcp").value();
  memory::store::save_core(*memory::repo::open_memory_store(home.path()), "- Prefers dark mode\n- Lives in Oslo");
  auto server = util::ChildProcess::spawn(ZANVEL_BINARY, {"--mcp"}, {"ZANVEL_HOME=" + home.path().string()}).value();
  (void)server.write_all(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
                         "\n");
  (void)server.read_line();
  auto echo = util::ChildProcess::spawn(util::current_exe().value(), {"--echo"}, {}).value();

  bool answered = true;
  const std::vector<std::function<void()>> calls = {[&] { answered = round_trip(server) && answered; },
                                                    [&] { answered = round_trip(echo) && answered; }};
  bench::alternating_rounds(100, calls);
  const auto times = bench::alternating_rounds(rounds, calls);
  server.close_input();
  echo.close_input();
  (void)server.wait();
  (void)echo.wait();
  if (!answered) {
    std::fprintf(stderr, "mcp_round_trip: a call went unanswered\n");
    return 2;
  }
  std::printf("%d alternating rounds; medians: zanvel --mcp memory call %.1f us, bare echo child %.1f us\n", rounds,
              bench::median(times[0]) * 1000, bench::median(times[1]) * 1000);
  bench::Verdicts verdicts;
  verdicts.at_most("MCP memory call / bare JSON-RPC echo child", bench::paired_ratio(times[0], times[1]), 2.0);
  return verdicts.exit_code();
}
