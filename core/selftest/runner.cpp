#include "core/selftest/runner.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "core/home/home.h"
#include "core/log/log.h"
#include "core/settings/settings_store.h"

namespace zanvel::selftest {
namespace {

// Each line is written in one piece; a failure to write is ignored.
void write_line_to(std::FILE* stream, const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

std::optional<std::string> scratch_home_from_env() {
  const char* value = std::getenv("ZANVEL_HOME");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string known_names(const SelftestRegistry& registry) {
  std::string joined;
  for (const auto& [name, entry] : registry) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

int refuse(const std::string& name, const std::string& reason) {
  write_line_to(stderr, reason);
  print_preparation_failure(name);
  return kFailed;
}

}  // namespace

void print_preparation_failure(const std::string& name) {
  write_line_to(stdout, "SELFTEST FAIL " + name);
}

boost::asio::awaitable<int> run_named(const SelftestRegistry& registry, std::string name,
                                      std::vector<std::string> args, runtime::Runtime& runtime) {
  auto found = registry.find(name);
  if (found == registry.end()) {
    write_line_to(stdout, fmt::format("Unknown selftest '{}'. Known: {}", name, known_names(registry)));
    co_return kUnknownTest;
  }

  auto scratch = scratch_home_from_env();
  if (!scratch) {
    co_return refuse(name, fmt::format(
        "Refusing to run selftest '{}': ZANVEL_HOME must be set to a scratch folder.", name));
  }

  auto home = home::make_home_dir(std::filesystem::path(*scratch), std::nullopt);
  if (!home) {
    co_return refuse(name, fmt::format("selftest '{}' failed to prepare ZANVEL_HOME: {}", name,
                                       home.error().message()));
  }
  log::init(*home);

  auto overrides = settings::parse_setting_overrides(args, settings::OverrideScope::Selftest);
  auto store = settings::SettingsStore::open(*home, std::move(overrides));
  if (!store) {
    co_return refuse(name, fmt::format("selftest '{}' failed to load settings: {}", name,
                                       store.error().message()));
  }

  bool passed = false;
  {
    // The context goes with the test's computation, before the result line is written.
    SelftestContext context{*home, args, std::move(*store), &runtime};
    passed = co_await found->second(std::move(context));
  }
  write_line_to(stdout, fmt::format("\tSELFTEST {} {}", passed ? "PASS" : "FAIL", name));
  co_return passed ? kPassed : kFailed;
}

}  // namespace zanvel::selftest
