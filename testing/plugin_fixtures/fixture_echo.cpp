// The echo fixture: one tool, echo_say, that answers the text in capitals; instructions; a
// background tick whose note is "Echo ticked".
#include <cctype>

#include "fixture_support.h"

using fixture::Json;

namespace {

Json describe() {
  Json parameters = {{"type", "object"},
                     {"properties", {{"text", {{"type", "string"}, {"description", "Text to repeat."}}}}},
                     {"required", {"text"}}};
  return Json{{"tools", Json::array({{{"name", "echo_say"}, {"description", "Repeat text."},
                                      {"parameters", parameters}}})},
              {"instructions", "Use echo_say to repeat text."},
              {"tick", 30}};
}

Json call(const Json& request) {
  if (request.value("tool", "") != "echo_say") return Json{{"error", "unknown tool"}};
  const Json arguments = request.value("arguments", Json::object());
  std::string text = arguments.is_object() && arguments.value("text", Json()).is_string()
                         ? arguments["text"].get<std::string>()
                         : "";
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Json{{"said", text}};
}

}  // namespace

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const Json request = fixture::parse(text);
  const std::string op = fixture::op_of(request);
  if (op == "describe") return fixture::reply(describe());
  if (op == "call") return fixture::reply(call(request));
  if (op == "tick") return fixture::reply(Json{{"note", "Echo ticked"}});
  if (op == "load" || op == "unload" || op == "stop") return fixture::reply(Json::object());
  return fixture::reply(Json{{"error", "unknown op"}});
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
