// Fills "{name}" placeholders of the constant prompt texts. Braces that name no known
// placeholder are copied as they stand. Pure function; safe from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zanvel::tools::declarations {

struct Placeholder {
  std::string_view token;  // with its braces, such as "{platform word}"
  std::string_view value;
};

// Values are inserted as they are and never scanned for placeholders themselves.
std::string fill_placeholders(std::string_view text, std::span<const Placeholder> placeholders);

}  // namespace zanvel::tools::declarations
