// The running build's version and the "major.minor.patch" form release versions are written in.
#pragma once

#include <compare>
#include <expected>
#include <string>
#include <string_view>

namespace zanvel::release {

// Defined alone in version_text.cpp, so that a test build of the program can link its own.
extern const std::string_view kVersionText;

// Where problem reports about this program go, as a web address and as "owner/name".
inline constexpr std::string_view kDefaultIssueRepositoryUrl = "https://github.com/zanvel/zanvel";
inline constexpr std::string_view kDefaultIssueRepository = "zanvel/zanvel";

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  friend auto operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
};

struct VersionError {
  std::string message;
};

// Parses "major.minor.patch" (digits only, no pre-release or build part).
std::expected<SemanticVersion, VersionError> parse_version(std::string_view text);

}  // namespace zanvel::release
