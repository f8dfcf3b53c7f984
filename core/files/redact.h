// Secret redaction: credentials, private keys, bank and card numbers in a text become
// "[redacted]" before the text reaches a model or a store. The patterns are compiled once per
// process and shared read-only; every function here is safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/regex.h"

namespace zanvel::files {

inline constexpr std::string_view kRedacted = "[redacted]";

// The token and key patterns in their order; a pattern that fails to compile is left out.
std::vector<Regex> build_secret_patterns();

// The card-number pattern, or none when it fails to compile.
std::optional<Regex> build_card_pattern();

// True when the ASCII digits of `text` (other characters skipped) pass the Luhn check.
bool passes_luhn(std::string_view text);

// A copy of `text` with every secret replaced by "[redacted]". Never fails.
std::string redact_secrets(std::string_view text);

}  // namespace zanvel::files
