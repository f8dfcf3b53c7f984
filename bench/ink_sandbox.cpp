// What the drawing sandbox costs, in WebKitGTK and in chromium, from the same page in the same
// run (bench/ink_sandbox_page.js): (a) a sandboxed one-statement drawing from request to result
// beside a bare worker answering one message (the first start, frame included, printed too);
// (b) a chunk's round trip in an open drawing beside a bare postMessage round trip, with the
// sandbox document's hops alone (a message of no work through it) printed too; (c) the
// statement scanner fed a 2,000-statement program in 50-byte pieces beside one pass over it.
// Goals: (a) at most 3x; (b) at most 2x the sandbox document's hops, the floor of any message
// through the isolation (its ratio to the bare round trip printed beside); (c) at most 3x. (a) and
// (b) are the median of each round's ratio, over enough rounds that two runs agree within 10 %.
// Exits 1 when a goal is missed.
// Run under a display: scripts/with-display.sh build/bench/ink_sandbox [rounds]
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/main_loop.h"
#include "bench/ink_bench_page.h"
#include "bench/verdict.h"
#include "build_paths.h"

namespace {

using namespace zanvel;

// Enough rounds that two runs agree within 10 % on a quiet machine.
constexpr int kRounds = 90;

const std::string kPage = std::string(ZANVEL_SOURCE_DIR) + "/bench/ink_sandbox_page.js";
const std::string kEcho = std::string(ZANVEL_SOURCE_DIR) + "/bench/ink_sandbox_echo.js";

bench::InkBenchPage bench_page() {
  return {ZANVEL_SOURCE_DIR, ZANVEL_UI_INK_DIST, {{"bench.js", kPage}, {"bench-echo.js", kEcho}}, "inkSandboxBench", 320, 240, "Ink sandbox bench"};
}

void report(bench::Verdicts& verdicts, std::string_view browser, const nlohmann::json& r) {
  auto at = [&](const char* key) { return r.value(key, 0.0); };
  std::printf("%.*s, medians\n", static_cast<int>(browser.size()), browser.data());
  std::printf("  sandboxed one-statement run:  %8.3f ms (first, frame included: %.3f ms)\n", at("run"), at("firstRun"));
  std::printf("  bare worker, one message:     %8.3f ms\n", at("worker"));
  std::printf("  chunk round trip:             %8.3f ms\n", at("chunk"));
  std::printf("  bare postMessage round trip:  %8.3f ms\n", at("post"));
  std::printf("  sandbox hops, no drawing work:%8.3f ms (%.2fx the bare round trip)\n", at("hops"), at("hops") / at("post"));
  std::printf("  scanner fed in 50-byte pieces:%8.3f ms\n", at("fed"));
  std::printf("  one statementEnds pass:       %8.3f ms\n", at("whole"));
  const std::string name(browser);
  std::printf("  (b) chunk / bare postMessage:  %8.2fx\n", at("chunk") / at("post"));
  auto rounds = [&](const char* key) { return r.value(key, std::vector<double>{}); };
  verdicts.median_at_most(name + " (a) run / bare worker", rounds("runOverWorker"), 3.0);
  verdicts.median_at_most(name + " (b) chunk / sandbox hops", rounds("chunkOverHops"), 2.0);
  verdicts.at_most(name + " (c) fed scanner / one pass", at("fed") / at("whole"), 3.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "ink sandbox: no display\n");
    return 2;
  }
  if (bench::ink_file(bench_page(), "sandbox-worker.js").empty()) {
    std::fprintf(stderr, "ink sandbox: no built sandbox files in %s\n", ZANVEL_UI_INK_DIST);
    return 2;
  }
  auto webkit = bench::run_ink_bench_in_webkit(bench_page(), rounds);
  auto chromium = bench::run_ink_bench_in_chromium(bench_page(), rounds);
  bench::Verdicts verdicts;
  if (webkit) report(verdicts, "WebKitGTK", *webkit);
  else std::fprintf(stderr, "ink sandbox: the WebKitGTK page gave no figures\n");
  if (chromium) report(verdicts, "chromium", *chromium);
  else std::fprintf(stderr, "ink sandbox: the chromium page gave no figures\n");
  return webkit && chromium ? verdicts.exit_code() : 2;
}
