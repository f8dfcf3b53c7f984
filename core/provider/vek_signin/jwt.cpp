#include "core/provider/vek_signin/jwt.h"

#include "core/json/reader.h"
#include "core/util/base64.h"

namespace zanvel::provider {

std::optional<double> jwt_expiry_seconds(std::string_view token) {
  const auto first_dot = token.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  std::string_view payload = token.substr(first_dot + 1);
  payload = payload.substr(0, payload.find('.'));
  const auto bytes = util::base64_decode(payload, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
  if (!bytes) return std::nullopt;
  const auto claims = json::parse_sorted(*bytes);
  if (!claims || !claims->is_object()) return std::nullopt;
  const auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number()) return std::nullopt;
  return exp->get<double>();
}

}  // namespace zanvel::provider
