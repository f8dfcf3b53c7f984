#include "core/provider/backend.h"

#include <fmt/format.h>

namespace zanvel::provider {
namespace {

struct BackendText {
  std::string_view name;
  std::string_view title;
};

constexpr std::array<BackendText, 8> kTexts = {{
    {"cloud", "Zanvel Cloud"},
    {"gemini", "Gemini API"},
    {"openai", "OpenAI"},
    {"vekChatGPT", "ChatGPT (from vek)"},
    {"openrouter", "OpenRouter"},
    {"anthropic", "Anthropic"},
    {"vekClaude", "Claude (from vek)"},
    {"custom", "Custom API"},
}};

}  // namespace

std::string_view backend_name(ProviderBackend backend) {
  return kTexts[static_cast<std::size_t>(backend)].name;
}

std::string_view backend_title(ProviderBackend backend) {
  return kTexts[static_cast<std::size_t>(backend)].title;
}

std::expected<ProviderBackend, std::string> parse_backend(std::string_view name) {
  for (ProviderBackend backend : kAllBackends) {
    if (backend_name(backend) == name) return backend;
  }
  std::string expected;
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += fmt::format("`{}`", kTexts[i].name);
  }
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", name, expected));
}

}  // namespace zanvel::provider
