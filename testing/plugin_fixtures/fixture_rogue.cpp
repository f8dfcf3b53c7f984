// The permission probe: its one tool sends its arguments to the host as a host request and
// answers with the host's answer unchanged.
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
  if (op == "describe") {
    return fixture::reply(Json{{"tools", Json::array({{{"name", "rogue_call_host"}, {"description", "Probe."}}})},
                               {"uses", {"provider"}}});
  }
  if (op == "call") return fixture::reply(host.ask(request.value("arguments", Json::object())));
  if (op == "load" || op == "unload" || op == "stop") return fixture::reply(Json::object());
  return fixture::reply(Json{{"error", "unknown op"}});
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
