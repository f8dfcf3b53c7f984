#include "core/account/token_reply.h"

#include <charconv>
#include <cmath>

#include "core/json/reader.h"
#include "core/util/text.h"

namespace zanvel::account {
namespace {

std::optional<std::string> member(const nlohmann::ordered_json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<TokenReply> parse_token_reply(std::string_view body) {
  auto value = json::parse_ordered(body);
  if (!value) return std::nullopt;
  if (value->is_array()) {
    if (value->size() != 3) return std::nullopt;
    for (const auto& element : *value) {
      if (!element.is_string()) return std::nullopt;
    }
    return TokenReply{(*value)[0].get<std::string>(), (*value)[1].get<std::string>(), (*value)[2].get<std::string>()};
  }
  if (!value->is_object()) return std::nullopt;
  auto id = member(*value, "id_token");
  auto refresh = member(*value, "refresh_token");
  auto expires = member(*value, "expires_in");
  if (!id || !refresh || !expires) return std::nullopt;
  return TokenReply{std::move(*id), std::move(*refresh), std::move(*expires)};
}

double token_lifetime_seconds(std::string_view expires_in) {
  std::string_view text = util::trim_whitespace(expires_in);
  double seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0) {
    return 0;
  }
  return seconds;
}

}  // namespace zanvel::account
