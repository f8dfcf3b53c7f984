#include "core/github/reference.h"

#include <vector>

#include "core/files/unicode_text.h"
#include "core/github/text.h"

namespace zanvel::github::read {
namespace {

std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto slash = text.find('/', start);
    const auto end = slash == std::string_view::npos ? text.size() : slash;
    if (end > start) out.push_back(text.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

bool path_name(std::string_view name) {
  if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::optional<ItemRef> accepted(std::string_view owner, std::string_view name, std::optional<std::uint64_t> number) {
  if (!number || !path_name(owner) || !path_name(name)) return std::nullopt;
  return ItemRef{std::string(owner) + "/" + std::string(name), *number};
}

std::string_view without_prefixes(std::string_view text, std::string_view web_host) {
  const std::string host_prefix = std::string(web_host) + "/";
  for (const std::string_view prefix : {std::string_view("https://"), std::string_view("http://"),
                                        std::string_view("www."), std::string_view(host_prefix)}) {
    if (files::ascii_lower(text.substr(0, prefix.size())) == files::ascii_lower(prefix)) {
      text.remove_prefix(std::min(prefix.size(), text.size()));
    }
  }
  return text;
}

}  // namespace

std::optional<ItemRef> parse_ref(std::string_view text, std::string_view web_host) {
  text = without_prefixes(files::trim_unicode(text), web_host);
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    const auto parts = pieces(text.substr(0, hash));
    if (parts.size() != 2) return std::nullopt;
    return accepted(parts[0], parts[1], number_text(text.substr(hash + 1)));
  }
  const auto parts = pieces(text);
  if (parts.size() < 4) return std::nullopt;
  if (parts[2] != "pull" && parts[2] != "pulls" && parts[2] != "issues") return std::nullopt;
  return accepted(parts[0], parts[1], number_text(parts[3]));
}

std::string ref_error(std::string_view web_host) {
  return "Use owner/repo#number or a " + std::string(web_host) + " issue or pull request URL.";
}

}  // namespace zanvel::github::read
