// A web process past the shell's memory limit is ended and its page comes back: a page that
// keeps taking memory loads again and again instead of taking the desktop's memory. Skipped when
// no X11 display is available.
#include <gtest/gtest.h>

#include <chrono>

#include "app/shell/main_loop.h"
#include "app/shell/page_scheme.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"

namespace zanvel::shell {
namespace {

using namespace std::chrono_literals;

// 64 MiB more every 20 ms, each byte touched, kept for good, up to 1.5 GiB (five times the
// test's limit, and bounded should the limit not hold).
constexpr const char* kGreedyScript = R"JS(
const kept = [];
setInterval(() => { if (kept.length < 24) kept.push(new Uint8Array(64 * 1024 * 1024).fill(1)); }, 20);
)JS";

TEST(ShellMemoryLimit, APageThatKeepsTakingMemoryIsEndedAndLoadsAgain) {
  if (auto ready = init_main_loop(); !ready) GTEST_SKIP() << ready.error().message;
  ShellConfig config{AssetTable({{"index.html", {"text/html", R"(<!doctype html><script src="/greedy.js"></script>)"}},
                                 {"greedy.js", {"text/javascript", kGreedyScript}}},
                                "default-src 'self'; script-src 'self'"),
                     {}};
  config.web_memory_limit_mib = 300;
  auto shell = Shell::create(std::move(config));
  ASSERT_TRUE(shell) << shell.error().message;
  int loads = 0;
  WindowSettings settings;
  settings.label = "greedy";
  settings.url = page_url("index.html");
  settings.size = {200, 100};
  settings.on_page_load = [&loads](Window&, PageLoad load) { loads += load == PageLoad::Finished ? 1 : 0; };
  auto window = (*shell)->create_window(settings);
  ASSERT_TRUE(window) << window.error().message;
  EXPECT_TRUE(testing::pump_until([&] { return loads >= 2; }, 30s)) << "loads: " << loads;
}

}  // namespace
}  // namespace zanvel::shell
