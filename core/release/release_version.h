// Release version texts: "1.2.3", "v1.2.3.4", "1.2.3-rc.1+build.5", parsed and ordered by
// semantic-version precedence (a fourth number counts after the patch). Plain values; pure
// functions, safe from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::release {

struct Version {
  // The trimmed input: a leading "v" and a "+" suffix stay in it.
  std::string text;
  std::optional<std::string> pre_release;
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::uint64_t revision = 0;
};

// The text as it parsed, or the error's text: the trimmed input for a bad character or an empty
// text, else the input as passed in.
std::expected<Version, std::string> parse_release_version(std::string_view text);

// Numbers first, then a release above its pre-releases, then the pre-release identifiers.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace zanvel::release
