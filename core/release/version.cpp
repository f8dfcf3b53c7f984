#include "core/release/version.h"

#include <charconv>

namespace zanvel::release {
namespace {

std::expected<int, VersionError> parse_number(std::string_view text, std::string_view whole) {
  int value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failure != std::errc{} || end != text.data() + text.size()) {
    return std::unexpected(VersionError{"not a version: " + std::string(whole)});
  }
  return value;
}

}  // namespace

std::expected<SemanticVersion, VersionError> parse_version(std::string_view text) {
  std::size_t first_dot = text.find('.');
  std::size_t second_dot = first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) {
    return std::unexpected(VersionError{"not a version: " + std::string(text)});
  }
  auto major = parse_number(text.substr(0, first_dot), text);
  auto minor = parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1), text);
  auto patch = parse_number(text.substr(second_dot + 1), text);
  if (!major || !minor || !patch) {
    return std::unexpected(VersionError{"not a version: " + std::string(text)});
  }
  return SemanticVersion{*major, *minor, *patch};
}

}  // namespace zanvel::release
