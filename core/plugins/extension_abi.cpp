#include "core/plugins/extension_abi.h"

#include <cstring>

#include "core/json/reader.h"
#include "core/util/crypto.h"

namespace zanvel::plugins {

Json error_reply(std::string text) { return Json{{"error", std::move(text)}}; }

std::optional<std::string> encode_request(const Json& request) {
  try {
    std::string text;
    text.reserve(128);
    text = request.dump();
    return text;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> draw_lease() {
  const auto bytes = util::random_bytes(16);
  if (!bytes) return std::nullopt;
  return util::hex_lower(*bytes);
}

namespace manager {

Json call_extension(PluginEntry plugin, PluginFreeEntry free_reply, const Json& request) {
  std::optional<std::string> text = encode_request(request);
  if (!text) return error_reply(kEncodeFailed);
  if (text->find('\0') != std::string::npos) return error_reply(kInteriorNul);
  char* reply = plugin(text->c_str());
  if (reply == nullptr) return error_reply(kReturnedNothing);
  std::string copy(reply, std::strlen(reply));
  if (free_reply != nullptr) free_reply(reply);
  auto parsed = json::parse_sorted(copy, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) return error_reply(kInvalidReply);
  return std::move(*parsed);
}

}  // namespace manager

Json describe_request() { return Json{{"op", "describe"}, {"zanvel", 1}}; }
Json load_request(const std::string& lease) { return Json{{"lease", lease}, {"op", "load"}}; }
Json call_request(const std::string& tool, const Json& arguments, bool spoken) {
  return Json{{"arguments", arguments}, {"op", "call"}, {"spoken", spoken}, {"tool", tool}};
}
Json tick_request() { return Json{{"op", "tick"}}; }
Json unload_request() { return Json{{"op", "unload"}}; }
Json stop_request(const std::string& reason) { return Json{{"op", "stop"}, {"reason", reason}}; }

}  // namespace zanvel::plugins
