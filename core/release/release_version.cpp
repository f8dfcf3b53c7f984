#include "core/release/release_version.h"

#include <charconv>
#include <vector>

#include "core/util/text.h"

namespace zanvel::release {
namespace {

bool allowed_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> number_of(std::string_view text) {
  if (!all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const auto number_a = number_of(a);
  const auto number_b = number_of(b);
  if (number_a && number_b) return *number_a <=> *number_b;
  if (number_a) return std::strong_ordering::less;
  if (number_b) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::expected<Version, std::string> parse_release_version(std::string_view input) {
  const std::string_view trimmed = util::trim_whitespace(input);
  if (trimmed.empty()) return std::unexpected(std::string());
  if (trimmed.front() == '.') return std::unexpected(std::string(trimmed));
  for (char c : trimmed) {
    if (!allowed_character(c)) return std::unexpected(std::string(trimmed));
  }
  std::string_view rest = trimmed;
  if (rest.front() == 'v') rest.remove_prefix(1);
  rest = rest.substr(0, rest.find('+'));
  Version version;
  version.text = std::string(trimmed);
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    if (dash + 1 == rest.size()) return std::unexpected(std::string(input));
    version.pre_release = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
  }
  const auto parts = split(rest, '.');
  if (parts.size() < 3 || parts.size() > 4) return std::unexpected(std::string(input));
  std::uint64_t numbers[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto number = number_of(parts[i]);
    if (!number) return std::unexpected(std::string(input));
    numbers[i] = *number;
  }
  version.major = numbers[0];
  version.minor = numbers[1];
  version.patch = numbers[2];
  version.revision = numbers[3];
  return version;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  if (auto order = a.revision <=> b.revision; order != 0) return order;
  if (!a.pre_release || !b.pre_release) {
    return static_cast<bool>(b.pre_release) <=> static_cast<bool>(a.pre_release);
  }
  const auto left = split(*a.pre_release, '.');
  const auto right = split(*b.pre_release, '.');
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (auto order = compare_identifiers(left[i], right[i]); order != 0) return order;
  }
  return left.size() <=> right.size();
}

}  // namespace zanvel::release
