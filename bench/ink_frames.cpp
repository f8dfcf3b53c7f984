// How smoothly a screen drawing animates, in WebKitGTK and in chromium, from the same page in the
// same run (bench/ink_frames_page.js): a 500-mark drawing (rings, lines, pills, words) streamed
// to a 1920x1080 overlay at speech pace. Prints the 95th-percentile frame interval while strokes
// animate against the 16.7 ms budget of a 60 Hz display and against the page's idle interval, and
// the main-thread time of one draw of the 500 marks (the median once the page has drawn a few times,
// and its first draw apart) beside two floors for that picture, timed alike:
// the SVG the draw leaves inserted with one innerHTML and no script, and its elements made one by
// one with DOM calls from values at hand. Goals: p95 at most 1.0x the budget as the page's clock
// reads a frame of it (WebKitGTK's clock steps whole milliseconds, chromium's tenths) and 1.25x the
// idle interval; one draw at most 2x the budget, at the median of enough draws that two runs agree
// within 10 %. Exits 1 when a goal is missed.
// Run under a display: scripts/with-display.sh build/bench/ink_frames [rounds]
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

// Enough draws that two runs agree within 10 % on a quiet machine.
constexpr int kRounds = 81;

const std::string kPage = std::string(ZANVEL_SOURCE_DIR) + "/bench/ink_frames_page.js";
constexpr double kBudgetMs = 16.7;

bench::InkBenchPage bench_page() {
  return {ZANVEL_SOURCE_DIR, ZANVEL_UI_INK_DIST, {{"bench.js", kPage}}, "inkFramesBench", 1920, 1080, "Ink frames bench"};
}

void report(bench::Verdicts& verdicts, std::string_view browser, const nlohmann::json& r) {
  auto at = [&](const char* key) { return r.value(key, 0.0); };
  std::printf("%.*s: %d marks, %d drawn while %d frames were measured\n", static_cast<int>(browser.size()),
              browser.data(), r.value("marks", 0), r.value("drawnWhileMeasured", 0), r.value("frames", 0));
  // Both ends of an interval are read to the step of the page's clock, so a frame of the budget
  // reads up to one step longer.
  const double clock_step = r.value("clockStep", 0.01);
  const double budget = kBudgetMs + clock_step;
  std::printf("  p95 frame interval while drawing: %8.3f ms (the page's clock steps %g ms: a %.1f ms frame reads up to %.2f ms)\n",
              at("p95"), clock_step, kBudgetMs, budget);
  std::printf("  p95 idle frame interval:          %8.3f ms (median %.3f ms)\n", at("idle"), at("idleMedian"));
  std::printf("  one draw of the marks:            %8.3f ms (median of the draws after %d warm-up draws)\n", at("draw"),
              r.value("warmUp", 0));
  std::printf("  the page's first draw:            %8.3f ms\n", at("first"));
  std::printf("  its SVG inserted with no script:  %8.3f ms\n", at("floor"));
  std::printf("  its elements made by DOM calls:   %8.3f ms\n", at("built"));
  const std::string name(browser);
  verdicts.at_most(name + " p95 interval / a 60 Hz frame as read", at("p95") / budget, 1.0);
  verdicts.at_most(name + " p95 interval / idle p95", at("p95") / at("idle"), 1.25);
  std::vector<double> draws = r.value("draws", std::vector<double>{});
  for (double& draw : draws) draw /= kBudgetMs;
  verdicts.median_at_most(name + " one draw / 60 Hz budget", draws, 2.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "ink frames: no display\n");
    return 2;
  }
  if (bench::ink_file(bench_page(), "pieces.js").empty()) {
    std::fprintf(stderr, "ink frames: no built ink files in %s\n", ZANVEL_UI_INK_DIST);
    return 2;
  }
  auto webkit = bench::run_ink_bench_in_webkit(bench_page(), rounds);
  auto chromium = bench::run_ink_bench_in_chromium(bench_page(), rounds);
  bench::Verdicts verdicts;
  if (webkit) report(verdicts, "WebKitGTK", *webkit);
  else std::fprintf(stderr, "ink frames: the WebKitGTK page gave no figures\n");
  if (chromium) report(verdicts, "chromium", *chromium);
  else std::fprintf(stderr, "ink frames: the chromium page gave no figures\n");
  return webkit && chromium ? verdicts.exit_code() : 2;
}
