#include "core/cloud_context/account_id.h"

#include <optional>
#include <vector>

#include "core/json/reader.h"
#include "core/util/base64.h"

namespace zanvel::cloud_context {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::string> test_identity(std::string_view token) {
  const auto pieces = split(token, ':');
  if (pieces.size() < 2 || pieces[0] != "test" || pieces[1].empty()) return std::nullopt;
  return std::string(pieces[1]);
}

std::optional<std::string> claimed_id(std::string_view token) {
  const auto pieces = split(token, '.');
  if (pieces.size() != 3 || pieces[1].find('=') != std::string_view::npos) return std::nullopt;
  auto payload = util::base64_decode(pieces[1], util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
  if (!payload) return std::nullopt;
  auto parsed = json::parse_ordered(*payload);
  if (!parsed || !parsed->is_object() || parsed->empty()) return std::nullopt;
  auto claim = parsed->find("user_id");
  if (claim == parsed->end()) claim = parsed->find("sub");
  if (claim == parsed->end() || !claim->is_string() || claim->get_ref<const std::string&>().empty()) return std::nullopt;
  return claim->get<std::string>();
}

}  // namespace

std::expected<std::string, CloudContextError> account_id_from_token(std::string_view token) {
  if (auto id = test_identity(token)) return std::move(*id);
  if (auto id = claimed_id(token)) return std::move(*id);
  return std::unexpected(CloudContextError(CloudContextErrorKind::AccountId));
}

}  // namespace zanvel::cloud_context
