// A library that declares a host part but does not export zanvel_plugin_host_v2, which the
// loader refuses.
#include "fixture_support.h"

using fixture::Json;

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  if (fixture::op_of(fixture::parse(text)) == "describe") return fixture::reply(Json{{"uses", {"voice"}}});
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
