// One zanvel_core_memory call over the pipes of a `zanvel --mcp` child, beside a bare JSON-RPC
// echo child on the same kind of pipes (this program started again with "--echo"). Goal: within
// 2x.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/util/child_process.h"
#include "core/memory/repo.h"
#include "core/util/scratch_folder.h"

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

void round_trips(benchmark::State& state, util::ChildProcess& child) {
  for (auto _ : state) {
    if (!child.write_all(kCall)) state.SkipWithError("write failed");
    auto line = child.read_line();
    if (!line || !*line) state.SkipWithError("no reply");
    benchmark::DoNotOptimize(line);
  }
}

void McpCoreMemoryCall(benchmark::State& state) {
  auto home = util::ScratchFolder::create_temporary("zanvel-bench-mcp").value();
  memory::store::save_core(*memory::repo::open_memory_store(home.path()), "- Prefers dark mode\n- Lives in Oslo");
  auto child = util::ChildProcess::spawn(ZANVEL_BINARY, {"--mcp"}, {"ZANVEL_HOME=" + home.path().string()}).value();
  (void)child.write_all(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
                        "\n");
  (void)child.read_line();
  round_trips(state, child);
  child.close_input();
  (void)child.wait();
}
BENCHMARK(McpCoreMemoryCall)->Unit(benchmark::kMicrosecond);

void BareEchoChild(benchmark::State& state) {
  auto child = util::ChildProcess::spawn(util::current_exe().value(), {"--echo"}, {}).value();
  round_trips(state, child);
  child.close_input();
  (void)child.wait();
}
BENCHMARK(BareEchoChild)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--echo") == 0) return run_echo();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
