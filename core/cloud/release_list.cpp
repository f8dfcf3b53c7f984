#include "core/cloud/release_list.h"

#include <vector>

#include "core/release/signature.h"
#include "core/util/base64.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::cloud::fetch {
namespace {

constexpr std::size_t kDigestLength = 71;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Characters, counting every byte that does not continue a UTF-8 sequence.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::set<std::string> parse_digest_list(std::string_view text) {
  std::set<std::string> digests;
  for (auto line : split_lines(text)) {
    if (line.starts_with("sha256:") && character_count(line) == kDigestLength) digests.emplace(line);
  }
  return digests;
}

std::optional<std::string> pem_to_der(std::string_view pem) {
  std::string body;
  for (auto line : split_lines(pem)) {
    if (!line.starts_with("-----")) body += line;
  }
  if (body.empty()) return std::nullopt;
  return util::base64_decode(body);
}

std::optional<std::set<std::string>> verify_release_signature(std::string_view document, std::string_view signature,
                                                              std::string_view list_name,
                                                              std::string_view release_key_pem) {
  auto der = pem_to_der(release_key_pem);
  if (!der || der->size() < release::kEd25519KeyBytes) return std::nullopt;
  if (!util::is_valid_utf8(signature) || !util::is_valid_utf8(document)) return std::nullopt;
  auto signature_bytes = util::base64_decode(util::trim_whitespace(signature));
  if (!signature_bytes) return std::nullopt;
  const std::string message = "zanvel-released:" + std::string(list_name) + "\n" + std::string(document);
  const auto key = std::string_view(*der).substr(der->size() - release::kEd25519KeyBytes);
  if (!release::verify_ed25519(key, message, *signature_bytes)) {
    return std::nullopt;
  }
  return parse_digest_list(document);
}

}  // namespace zanvel::cloud::fetch
