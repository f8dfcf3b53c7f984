// One library built twice, its tool unique_word answering {"word": FIXTURE_WORD}. It counts its
// calls in a static of an inline function of default visibility, a unique C++ symbol: the dynamic
// loader then keeps the library mapped after dlclose, as it does with many C++ libraries.
#include "fixture_support.h"

using fixture::Json;

namespace fixture {

__attribute__((visibility("default"))) inline int& calls() {
  static int count = 0;
  return count;
}

}  // namespace fixture

namespace {

const char* word() { return FIXTURE_WORD; }

}  // namespace

FIXTURE_EXPORT char* zanvel_plugin(const char* text) {
  const Json request = fixture::parse(text);
  const std::string op = fixture::op_of(request);
  if (op == "describe") return fixture::reply(Json{{"tools", Json::array({{{"name", "unique_word"}}})}});
  if (op == "call") {
    ++fixture::calls();
    return fixture::reply(Json{{"word", word()}});
  }
  return fixture::reply(Json::object());
}

FIXTURE_EXPORT void zanvel_plugin_free(char* reply) { std::free(reply); }
