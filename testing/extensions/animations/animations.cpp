// Stand-in of the animations extension: animations_animate needs a request text.
#include "../../plugin_fixtures/fixture_support.h"

using fixture::Json;

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const Json request = fixture::parse(text);
  const std::string op = fixture::op_of(request);
  if (op == "describe") {
    const Json parameters{{"type", "object"}, {"properties", {{"request", {{"type", "string"}}}}}, {"required", {"request"}}};
    return fixture::reply(Json{{"tools", Json::array({{{"name", "animations_animate"},
                                                       {"description", "Play an animation."},
                                                       {"parameters", parameters}}})}});
  }
  if (op == "call") {
    const Json arguments = request.value("arguments", Json::object());
    const std::string wanted = arguments.is_object() && arguments.value("request", Json()).is_string()
                                   ? arguments["request"].get<std::string>()
                                   : "";
    if (wanted.empty()) return fixture::reply(Json{{"error", "Say which animation to play."}});
    return fixture::reply(Json{{"playing", wanted}});
  }
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
