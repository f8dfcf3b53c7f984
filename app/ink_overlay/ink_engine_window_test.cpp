// The ink engine's shared in-page checks (ui/browser/ink-checks.js) in a real WebKitGTK window of
// the page scheme, with the pages' real policy and the drawing sandbox of its own scheme.
// Skipped when no X11 display is available.
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/context/policy.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"
#include "build_paths.h"
#include "ui/embed/embedded_files.h"

namespace zanvel::shell {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;

std::string embedded(std::string_view path) {
  const ui::EmbeddedFile* file = ui::find_embedded_file(path);
  if (file == nullptr) return {};
  auto plain = ui::decompress(*file);
  return plain ? *plain : std::string();
}

std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(ZANVEL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr const char* kRunScript = R"JS(
inkChecks().then((results) => window.__zanvelShell.emit("test-result", { results }));
)JS";

TEST(InkEngineWindowTest, TheSharedInkChecksPassInWebKit) {
  if (auto ready = init_main_loop(); !ready) GTEST_SKIP() << ready.error().message;
  if (embedded("/ink/engine.js").empty()) GTEST_SKIP() << "the page bundle holds no ink engine";
  std::map<std::string, Asset, std::less<>> files{
      {"index.html", {"text/html", R"(<!doctype html><html><head><link rel="stylesheet" href="/ink/motion.css"></head>)"
                                   R"(<body><script src="/ink/engine.js"></script>)"
                                   R"(<script src="/checks.js"></script></body></html>)"}},
      {"checks.js", {"text/javascript", source_file("ui/browser/ink-checks.js")}}};
  for (const char* name : {"ink/engine.js", "ink/sandbox.html", "ink/sandbox.js", "ink/sandbox-worker.js", "ink/pieces.js"}) {
    std::string mime = std::string_view(name).ends_with(".html") ? "text/html" : "text/javascript";
    files[name] = {mime, embedded(std::string("/") + name)};
  }
  files["ink/motion.css"] = {"text/css", embedded("/ink/motion.css")};
  files["ink/hand.woff2"] = {"font/woff2", embedded("/ink/hand.woff2")};
  PermissionTable permissions;
  permissions.operations[std::string(kOpEventEmit)] = {"ink"};
  permissions.events = {{"ink", {"test-result"}}};
  ShellConfig config{AssetTable(std::move(files), context::base_policy()), std::move(permissions), {},
                     [](const std::string&) -> std::expected<void, ShellError> { return {}; },
                     [](InvokeRequest, InvokeReply reply) { reply.send(std::unexpected(std::string("none"))); },
                     std::nullopt};
  auto shell = Shell::create(std::move(config));
  ASSERT_TRUE(shell) << shell.error().message;
  nlohmann::ordered_json results;
  (*shell)->listen("test-result", {"*"}, [&](const PageEvent& event) { results = event.payload.value("results", nlohmann::ordered_json()); });
  WindowSettings settings;
  settings.label = "ink";
  settings.url = page_url("index.html");
  settings.size = {640, 480};
  settings.title = "Ink engine test";
  auto window = (*shell)->create_window(settings);
  ASSERT_TRUE(window) << window.error().message;
  // The checks start once the page has loaded its scripts.
  ASSERT_TRUE(pump_until([&] {
    (void)(*window)->run_script("if (window.inkChecks && !window.__started) { window.__started = true; " + std::string(kRunScript) + " }");
    return !results.is_null();
  }, 30s)) << "the checks did not report";
  ASSERT_GT(results.size(), 5u);
  for (const auto& result : results) {
    EXPECT_TRUE(result.value("ok", false)) << result.value("name", "") << ": " << result.value("got", "");
  }
  window->reset();
  shell->reset();
}

}  // namespace
}  // namespace zanvel::shell
