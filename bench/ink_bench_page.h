// The page of the ink benchmarks in both browsers, the same in each: a bench script beside the
// built ink files, its entry function run in a WebKitGTK window of the app's scheme and in
// Debian's chromium (ui/browser/ink-bench.mjs), each answering with the page's figures as JSON.
// Call on the main thread, after shell::init_main_loop().
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/context/policy.h"
#include "app/shell/pump_for_tests.h"
#include "app/shell/shell.h"

namespace zanvel::bench {

struct InkBenchPage {
  std::string source_dir;
  // The built dist/ink folder both browsers are served from.
  std::string ink_dist;
  // What the page serves beside the ink files: its address ("bench.js" holds the bench) and
  // the file it comes from.
  std::map<std::string, std::string> served;
  // The page function that runs the rounds and resolves to the figures.
  std::string entry;
  int width = 320;
  int height = 240;
  std::string title;
};

inline std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A built ink file (a name in dist/ink); empty when it is missing.
inline std::string ink_file(const InkBenchPage& page, std::string_view name) {
  return read_text_file(page.ink_dist + "/" + std::string(name));
}

inline shell::AssetTable ink_bench_assets(const InkBenchPage& page) {
  std::map<std::string, shell::Asset, std::less<>> files{
      {"index.html", {"text/html", R"(<!doctype html><html><head><link rel="stylesheet" href="/ink/motion.css"></head>)"
                                   R"(<body><script src="/ink/engine.js"></script>)"
                                   R"(<script src="/bench.js"></script></body></html>)"}}};
  for (const auto& [name, path] : page.served) files[name] = {"text/javascript", read_text_file(path)};
  for (const char* name : {"engine.js", "sandbox.html", "sandbox.js", "sandbox-worker.js", "pieces.js"}) {
    std::string mime = std::string_view(name).ends_with(".html") ? "text/html" : "text/javascript";
    files[std::string("ink/") + name] = {mime, ink_file(page, name)};
  }
  files["ink/motion.css"] = {"text/css", ink_file(page, "motion.css")};
  return shell::AssetTable(std::move(files), context::base_policy());
}

inline std::optional<nlohmann::json> run_ink_bench_in_webkit(const InkBenchPage& page, int rounds) {
  using namespace std::chrono_literals;
  shell::PermissionTable permissions;
  permissions.operations[std::string(shell::kOpEventEmit)] = {"ink"};
  permissions.events = {{"ink", {"bench-result"}}};
  shell::ShellConfig config{ink_bench_assets(page), std::move(permissions), {},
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
  settings.size = {page.width, page.height};
  settings.title = page.title;
  auto window = (*app)->create_window(settings);
  if (!window) return std::nullopt;
  // The page loads first; then the rounds run and report once (the limit only guards against a
  // hung page: the rounds take minutes on a loaded machine).
  shell::testing::pump_for(1s);
  (void)(*window)->run_script(page.entry + "(" + std::to_string(rounds) +
                              ").then((r) => window.__zanvelShell.emit('bench-result', r))");
  shell::testing::pump_until([&] { return result.has_value(); }, 600s);
  window->reset();
  return result;
}

inline std::optional<nlohmann::json> run_ink_bench_in_chromium(const InkBenchPage& page, int rounds) {
  std::string node = page.source_dir + "/.tools/node/bin/node";
  if (::access(node.c_str(), X_OK) != 0) node = "node";
  std::string command = node + " '" + page.source_dir + "/ui/browser/ink-bench.mjs' '" + page.ink_dist + "' " + page.entry +
                        " " + std::to_string(page.width) + "x" + std::to_string(page.height) + " " + std::to_string(rounds);
  for (const auto& [name, path] : page.served) command += " '/" + name + "=" + path + "'";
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

}  // namespace zanvel::bench
