// Stand-in of the local models extension: at every load it lends the model server that
// ZANVEL_LOCAL_TEXT_URL and ZANVEL_LOCAL_TEXT_MODEL name to the host, under the load's lease.
// Without them it lends nothing.
#include "../../plugin_fixtures/fixture_support.h"

using fixture::Json;

namespace {

fixture::Host host;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

FIXTURE_EXPORT void zanvel_plugin_host_v2(std::uint64_t context, fixture::HostCall call, fixture::HostFree free) {
  host.set(context, call, free);
}

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const Json request = fixture::parse(text);
  const std::string op = fixture::op_of(request);
  if (op == "describe") return fixture::reply(Json{{"tools", Json::array()}, {"uses", {"provider"}}});
  if (op == "load") {
    const std::string url = env("ZANVEL_LOCAL_TEXT_URL");
    const std::string model = env("ZANVEL_LOCAL_TEXT_MODEL");
    if (url.empty() || model.empty()) return fixture::reply(Json::object());
    const Json answer =
        host.ask(Json{{"op", "model"}, {"lease", request.value("lease", "")}, {"url", url}, {"model", model}});
    if (answer.is_object() && answer.contains("error")) return fixture::reply(answer);
    return fixture::reply(Json::object());
  }
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
