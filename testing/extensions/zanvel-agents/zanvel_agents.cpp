// Stand-in of the agents extension: zanvel_agents_tasks answers the host's task list.
#include "../../plugin_fixtures/fixture_support.h"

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
    return fixture::reply(Json{{"tools", Json::array({{{"name", "zanvel_agents_tasks"}, {"description", "List tasks."}}})},
                               {"uses", {"tasks"}}});
  }
  if (op == "call") return fixture::reply(host.ask(Json{{"op", "tasks"}}));
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
