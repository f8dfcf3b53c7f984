// Stand-in of the pokey extension: no tools; takes "event" requests.
#include "../../plugin_fixtures/fixture_support.h"

using fixture::Json;

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const std::string op = fixture::op_of(fixture::parse(text));
  if (op == "describe") return fixture::reply(Json{{"tools", Json::array()}});
  if (op == "event") return fixture::reply(Json{{"taken", true}});
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
