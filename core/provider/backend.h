// The model back-ends the user can choose, with their stored names and display titles. Plain
// values and pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zanvel::provider {

// Stored in provider.json by name; the numeric order is fixed.
enum class ProviderBackend : std::uint8_t {
  Cloud = 0,
  Gemini = 1,
  OpenAI = 2,
  VekChatGPT = 3,
  OpenRouter = 4,
  Anthropic = 5,
  VekClaude = 6,
  Custom = 7,
};

inline constexpr std::array<ProviderBackend, 8> kAllBackends = {
    ProviderBackend::Cloud,     ProviderBackend::Gemini,    ProviderBackend::OpenAI,
    ProviderBackend::VekChatGPT, ProviderBackend::OpenRouter, ProviderBackend::Anthropic,
    ProviderBackend::VekClaude, ProviderBackend::Custom,
};

// "cloud", "gemini", "openai", "vekChatGPT", "openrouter", "anthropic", "vekClaude", "custom".
std::string_view backend_name(ProviderBackend backend);

// "Zanvel Cloud", "Gemini API", "OpenAI", "ChatGPT (from vek)", "OpenRouter", "Anthropic",
// "Claude (from vek)", "Custom API".
std::string_view backend_title(ProviderBackend backend);

// The exact, case-sensitive name; any other gives the reader's unknown-variant text listing all
// eight names.
std::expected<ProviderBackend, std::string> parse_backend(std::string_view name);

}  // namespace zanvel::provider
