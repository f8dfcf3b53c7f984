// The provider fixture: no tools, uses "provider"; every load claims the host's local model
// endpoint with the model "fixture" under the lease of that load.
#include "fixture_support.h"

using fixture::Json;

namespace {
fixture::Host host;
}

FIXTURE_EXPORT void zanvel_plugin_host_v2(std::uint64_t context, fixture::HostCall call, fixture::HostFree free) {
  host.set(context, call, free);
}

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const Json request = fixture::parse(text);
  const std::string op = fixture::op_of(request);
  if (op == "describe") return fixture::reply(Json{{"tools", Json::array()}, {"uses", {"provider"}}});
  if (op == "load") {
    const Json claim{{"op", "model"},
                     {"lease", request.value("lease", "")},
                     {"url", "http://127.0.0.1:9/v1"},
                     {"model", "fixture"}};
    Json answer = host.ask(claim);
    if (answer.is_object() && answer.contains("error")) return fixture::reply(answer);
    return fixture::reply(Json::object());
  }
  if (op == "unload" || op == "stop") return fixture::reply(Json::object());
  return fixture::reply(Json{{"error", "unknown op"}});
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
