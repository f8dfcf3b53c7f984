// How smoothly a screen drawing animates, in WebKitGTK and in chromium, from the same page in the
// same run (bench/ink_frames_page.js): a 500-mark drawing (rings, lines, pills, words) streamed
// to a 1920x1080 overlay at speech pace. Prints the 95th-percentile frame interval while strokes
// animate against the 16.7 ms budget of a 60 Hz display and against the page's idle interval, and
// the main-thread time of one draw of the 500 marks. Goals: p95 at most 1.0x the budget and 1.25x
// the idle interval; one draw at most 2x the budget. Exits 1 when a goal is missed.
// Run under a display: scripts/with-display.sh build/bench/ink_frames [rounds]
#include <stdio.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/context/policy.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "bench/verdict.h"
#include "build_paths.h"
#include "ui/embed/embedded_files.h"

namespace {

using namespace std::chrono_literals;
using namespace zanvel;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string embedded(std::string_view path) {
  const ui::EmbeddedFile* file = ui::find_embedded_file(path);
  if (file == nullptr) return {};
  auto plain = ui::decompress(*file);
  return plain ? *plain : std::string();
}

const std::string kPage = std::string(ZANVEL_SOURCE_DIR) + "/bench/ink_frames_page.js";
constexpr double kBudgetMs = 16.7;

shell::AssetTable bench_assets() {
  std::map<std::string, shell::Asset, std::less<>> files{
      {"index.html", {"text/html", R"(<!doctype html><html><body><script src="/ink/engine.js"></script>)"
                                   R"(<script src="/bench.js"></script></body></html>)"}},
      {"bench.js", {"text/javascript", read_file(kPage)}}};
  for (const char* name : {"ink/engine.js", "ink/sandbox.html", "ink/sandbox.js", "ink/sandbox-worker.js", "ink/pieces.js"}) {
    std::string mime = std::string_view(name).ends_with(".html") ? "text/html" : "text/javascript";
    files[name] = {mime, embedded(std::string("/") + name)};
  }
  return shell::AssetTable(std::move(files), context::base_policy());
}

std::optional<nlohmann::json> run_in_webkit(int rounds) {
  shell::PermissionTable permissions;
  permissions.operations[std::string(shell::kOpEventEmit)] = {"ink"};
  permissions.events = {{"ink", {"bench-result"}}};
  shell::ShellConfig config{bench_assets(), std::move(permissions), {},
                            [](const std::string&) -> std::expected<void, shell::ShellError> { return {}; },
                            [](shell::InvokeRequest, shell::InvokeReply reply) { reply.send(std::unexpected(std::string("none"))); },
                            std::nullopt};
  auto app = shell::Shell::create(std::move(config));
  if (!app) return std::nullopt;
  std::optional<nlohmann::json> result;
  (*app)->listen("bench-result", {"*"}, [&](const shell::PageEvent& event) { result = nlohmann::json::parse(event.payload.dump()); });
  shell::WindowSettings settings;
  settings.label = "ink";
  settings.url = shell::page_url("index.html");
  settings.size = {1920, 1080};
  settings.title = "Ink frames bench";
  auto window = (*app)->create_window(settings);
  if (!window) return std::nullopt;
  // The page loads first; then the rounds run and report once.
  shell::testing::pump_for(1s);
  (void)(*window)->run_script("inkFramesBench(" + std::to_string(rounds) +
                              ").then((r) => window.__zanvelShell.emit('bench-result', r))");
  shell::testing::pump_until([&] { return result.has_value(); }, 180s);
  window->reset();
  return result;
}

std::optional<nlohmann::json> run_in_chromium(int rounds) {
  std::string node = std::string(ZANVEL_SOURCE_DIR) + "/.tools/node/bin/node";
  if (::access(node.c_str(), X_OK) != 0) node = "node";
  const std::string command = node + " '" + ZANVEL_SOURCE_DIR + "/ui/browser/ink-frames-bench.mjs' '" + ZANVEL_UI_INK_DIST +
                              "' '" + kPage + "' " + std::to_string(rounds);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (::pclose(pipe) != 0) return std::nullopt;
  auto parsed = nlohmann::json::parse(out, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

void report(bench::Verdicts& verdicts, std::string_view browser, const nlohmann::json& r) {
  auto at = [&](const char* key) { return r.value(key, 0.0); };
  std::printf("%.*s: %d marks, %d drawn while %d frames were measured\n", static_cast<int>(browser.size()),
              browser.data(), r.value("marks", 0), r.value("drawnWhileMeasured", 0), r.value("frames", 0));
  std::printf("  p95 frame interval while drawing: %8.3f ms\n", at("p95"));
  std::printf("  p95 idle frame interval:          %8.3f ms (median %.3f ms)\n", at("idle"), at("idleMedian"));
  std::printf("  one draw of the marks:            %8.3f ms\n", at("draw"));
  const std::string name(browser);
  verdicts.at_most(name + " p95 interval / 60 Hz budget", at("p95") / kBudgetMs, 1.0);
  verdicts.at_most(name + " p95 interval / idle p95", at("p95") / at("idle"), 1.25);
  verdicts.at_most(name + " one draw / 60 Hz budget", at("draw") / kBudgetMs, 2.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (!shell::init_main_loop()) {
    std::fprintf(stderr, "ink frames: no display\n");
    return 2;
  }
  if (embedded("/ink/pieces.js").empty()) {
    std::fprintf(stderr, "ink frames: the page bundle holds no ink files\n");
    return 2;
  }
  auto webkit = run_in_webkit(rounds);
  auto chromium = run_in_chromium(rounds);
  bench::Verdicts verdicts;
  if (webkit) report(verdicts, "WebKitGTK", *webkit);
  else std::fprintf(stderr, "ink frames: the WebKitGTK page gave no figures\n");
  if (chromium) report(verdicts, "chromium", *chromium);
  else std::fprintf(stderr, "ink frames: the chromium page gave no figures\n");
  return webkit && chromium ? verdicts.exit_code() : 2;
}
