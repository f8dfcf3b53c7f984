// Stand-in of the text extension: without a phone link, text_zanvel_connect is refused.
#include "../../plugin_fixtures/fixture_support.h"

using fixture::Json;

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const std::string op = fixture::op_of(fixture::parse(text));
  if (op == "describe") {
    return fixture::reply(Json{{"tools", Json::array({{{"name", "text_zanvel_connect"}, {"description", "Connect."}}})}});
  }
  if (op == "call") return fixture::reply(Json{{"error", "No phone is linked to this machine."}});
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
