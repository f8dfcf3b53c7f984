// An issue or pull request reference from the model: "owner/repo#number" or its web address.
// Owner and name are checked before they go into an API path. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::github::read {

struct ItemRef {
  std::string repo;  // "owner/name" as written
  std::uint64_t number = 0;
  std::string text() const { return repo + "#" + std::to_string(number); }
};

// Accepts owner and name of 1 to 100 of [A-Za-z0-9._-], neither "." nor "..".
std::optional<ItemRef> parse_ref(std::string_view text, std::string_view web_host);

// The refusal text the tools answer for a reference parse_ref refused.
std::string ref_error(std::string_view web_host);

}  // namespace zanvel::github::read
