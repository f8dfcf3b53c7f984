#include "core/files/redact.h"

#include <array>

namespace zanvel::files {
namespace {

// In order: PEM private key, JSON Web Token, AWS access key id, GitHub token, Slack token,
// Google API key, Google OAuth access token, IBAN, and the API keys of the model services
// ("sk-", "sk-ant-", "sk-or-", "sk-proj-").
constexpr std::array<std::string_view, 9> kSecretPatternTexts = {
    R"((?s)-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----.*?(?:-----END [A-Z0-9 ]*PRIVATE KEY-----|\z))",
    R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\b)",
    R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)",
    R"(\b(?:ghp_|gho_|ghu_|ghs_|ghr_|github_pat_)[A-Za-z0-9_]{10,}\b)",
    R"(\bxox[a-zA-Z0-9]*-[A-Za-z0-9-]{10,}\b)",
    R"(\bAIza[A-Za-z0-9_-]{35}\b)",
    R"(\bya29\.[A-Za-z0-9_.-]{10,})",
    R"(\b[A-Z]{2}\d{2}(?:[ -]?[A-Z0-9]){11,30}\b)",
    R"(\bsk-[A-Za-z0-9_-]{20,})",
};

constexpr std::string_view kCardPatternText = R"((?:[0-9][ -]?){12,18}[0-9])";
constexpr std::size_t kMinCardDigits = 13;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

const std::vector<Regex>& secret_patterns() {
  static const std::vector<Regex> patterns = build_secret_patterns();
  return patterns;
}

const std::optional<Regex>& card_pattern() {
  static const std::optional<Regex> pattern = build_card_pattern();
  return pattern;
}

std::size_t count_digits(std::string_view text) {
  std::size_t digits = 0;
  for (char c : text) digits += is_ascii_digit(c) ? 1 : 0;
  return digits;
}

bool is_card_number(std::string_view text, RegexMatch match) {
  if (match.begin > 0 && is_ascii_digit(text[match.begin - 1])) return false;
  if (match.end < text.size() && is_ascii_digit(text[match.end])) return false;
  const std::string_view digits = text.substr(match.begin, match.end - match.begin);
  return count_digits(digits) >= kMinCardDigits && passes_luhn(digits);
}

std::string redact_cards(const Regex& pattern, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t search_from = 0;
  while (search_from < text.size()) {
    const auto match = pattern.find(text, search_from);
    if (!match) break;
    if (is_card_number(text, *match)) {
      out.append(text.substr(copied, match->begin - copied));
      out.append(kRedacted);
      copied = match->end;
    }
    search_from = match->end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::vector<Regex> build_secret_patterns() {
  std::vector<Regex> patterns;
  patterns.reserve(kSecretPatternTexts.size());
  for (std::string_view text : kSecretPatternTexts) {
    if (auto compiled = Regex::compile(text)) patterns.push_back(std::move(*compiled));
  }
  return patterns;
}

std::optional<Regex> build_card_pattern() { return Regex::compile(kCardPatternText); }

bool passes_luhn(std::string_view text) {
  int sum = 0;
  bool double_it = false;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    if (!is_ascii_digit(*it)) continue;
    int digit = *it - '0';
    if (double_it) {
      digit *= 2;
      if (digit > 9) digit -= 9;
    }
    sum += digit;
    double_it = !double_it;
  }
  return sum % 10 == 0;
}

std::string redact_secrets(std::string_view text) {
  std::string out(text);
  for (const Regex& pattern : secret_patterns()) out = pattern.replace_all(out, kRedacted);
  if (const auto& cards = card_pattern()) out = redact_cards(*cards, out);
  return out;
}

}  // namespace zanvel::files
