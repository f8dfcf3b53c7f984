// A library that misbehaves as ZANVEL_MISFIT_MODE says, for the loader's tests: "slow" answers
// describe after ZANVEL_MISFIT_DELAY_MS, "load-error" answers load with {"error":"UNKNOWN OP"},
// "provider" does that too while declaring "provider", "slow-call" declares misfit_wait, whose
// calls answer after the delay. Each request is appended to ZANVEL_MISFIT_LOG.
#include <chrono>
#include <cstdio>
#include <thread>

#include "fixture_support.h"

using fixture::Json;

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void record(const char* text) {
  const std::string path = env("ZANVEL_MISFIT_LOG");
  if (path.empty()) return;
  if (FILE* file = std::fopen(path.c_str(), "a")) {
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
  }
}

}  // namespace

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const Json request = fixture::parse(text);
  const std::string op = fixture::op_of(request);
  const std::string mode = env("ZANVEL_MISFIT_MODE");
  if (op != "call") record(text);
  if (op == "describe") {
    if (mode == "slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(env("ZANVEL_MISFIT_DELAY_MS").c_str())));
    }
    if (mode == "slow-call") return fixture::reply(Json{{"tools", Json::array({{{"name", "misfit_wait"}}})}});
    if (mode == "provider") return fixture::reply(Json{{"uses", {"provider"}}});
    return fixture::reply(Json::object());
  }
  if (op == "load" && (mode == "load-error" || mode == "provider")) {
    return fixture::reply(Json{{"error", "UNKNOWN OP"}});
  }
  if (op == "call") {
    record(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(env("ZANVEL_MISFIT_DELAY_MS").c_str())));
    return fixture::reply(Json{{"late", true}});
  }
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_host_v2(std::uint64_t, fixture::HostCall, fixture::HostFree) {}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
