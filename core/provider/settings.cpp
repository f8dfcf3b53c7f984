#include "core/provider/settings.h"

#include <array>

#include <fmt/format.h>

#include "core/util/text.h"

namespace zanvel::provider {
namespace {

std::string trimmed(std::string_view text) { return std::string(util::trim_whitespace(text)); }

std::string env_trimmed(const EnvSnapshot& env, const std::string& name) {
  auto found = env.find(name);
  if (found == env.end()) return {};
  return trimmed(found->second);
}

struct DefaultModels {
  std::string_view chat;
  std::string_view fast;
};

// Indexed from openai (0) to vekClaude (4).
constexpr std::array<DefaultModels, 5> kDefaultModels = {{
    {"gpt-4.1", "gpt-4.1-mini"},
    {"gpt-6-luna", "gpt-6-luna-fast"},
    {"google/gemini-2.5-pro", "google/gemini-2.5-flash"},
    {"claude-sonnet-4-5", "claude-haiku-4-5"},
    {"claude-sonnet-5-5", "claude-haiku-5-5"},
}};

DefaultModels defaults_for(ProviderBackend backend) {
  return kDefaultModels[static_cast<std::size_t>(backend) - static_cast<std::size_t>(ProviderBackend::OpenAI)];
}

}  // namespace

namespace keys {

std::string gemini_key(std::string_view configured, const EnvSnapshot& env,
                       std::string_view vek_google_key) {
  std::string key = trimmed(configured);
  if (!key.empty()) return key;
  key = env_trimmed(env, "GEMINI_API_KEY");
  if (!key.empty()) return key;
  return std::string(vek_google_key);
}

std::string text_key(const ProviderSettings& settings, const EnvSnapshot& env) {
  switch (settings.backend) {
    case ProviderBackend::VekChatGPT:
    case ProviderBackend::VekClaude:
      return {};
    default:
      break;
  }
  std::string key = trimmed(settings.text_key);
  if (!key.empty()) return key;
  switch (settings.backend) {
    case ProviderBackend::OpenAI:
    case ProviderBackend::Custom:
      return env_trimmed(env, "OPENAI_API_KEY");
    case ProviderBackend::OpenRouter:
      return env_trimmed(env, "OPENROUTER_API_KEY");
    case ProviderBackend::Anthropic:
      return env_trimmed(env, "ANTHROPIC_API_KEY");
    default:
      return {};
  }
}

}  // namespace keys

namespace settings {

ResolvedSettings resolve(const ProviderConfig& config, const EnvSnapshot& env,
                         std::string_view vek_google_key) {
  const ProviderSettings& stored = config.settings;
  ResolvedSettings resolved;
  resolved.live_model = trimmed(stored.live_model);
  if (resolved.live_model.empty()) resolved.live_model = kDefaultLiveModel;
  if (config.claim) {
    resolved.base_url = config.claim->url;
    resolved.chat_model = config.claim->model;
    resolved.fast_model = config.claim->model;
    resolved.backend = ProviderBackend::Custom;
  } else {
    resolved.gemini_key = keys::gemini_key(stored.gemini_key, env, vek_google_key);
    resolved.text_key = keys::text_key(stored, env);
    resolved.base_url = trimmed(stored.base_url);
    resolved.chat_model = trimmed(stored.chat_model);
    resolved.fast_model = trimmed(stored.fast_model);
    resolved.backend = stored.backend;
  }
  resolved.bases = config.bases;
  resolved.claim = config.claim;
  return resolved;
}

}  // namespace settings

bool is_fast_model_id(std::string_view id) {
  return id == "gemini-3.8-flash" || id == "gemini-3.5-flash-lite";
}

std::string resolve_model(std::string_view requested, const ResolvedSettings& settings) {
  const bool fast = is_fast_model_id(requested);
  switch (settings.backend) {
    case ProviderBackend::Cloud:
    case ProviderBackend::Gemini: {
      if (requested == "gemini-3.1-flash-image") return std::string(requested);
      const std::string& configured = fast ? settings.fast_model : settings.chat_model;
      return configured.empty() ? std::string(requested) : configured;
    }
    case ProviderBackend::Custom:
      if (fast && !settings.fast_model.empty()) return settings.fast_model;
      return settings.chat_model;
    default:
      break;
  }
  if (settings.backend == ProviderBackend::OpenAI && requested == "gpt-5.4-mini") {
    return std::string(requested);
  }
  DefaultModels defaults = defaults_for(settings.backend);
  if (fast) return settings.fast_model.empty() ? std::string(defaults.fast) : settings.fast_model;
  return settings.chat_model.empty() ? std::string(defaults.chat) : settings.chat_model;
}

std::string backend_line(const ResolvedSettings& settings, CloudSignIn cloud) {
  if (settings.backend == ProviderBackend::Cloud && cloud == CloudSignIn::NotInThisBuild) {
    return "provider: no model set up: the back-end is Zanvel Cloud and this build has none";
  }
  const auto shown = [](std::string id) { return id.empty() ? std::string("(none set)") : id; };
  return fmt::format("provider: using {} ({}), chat model {}, fast model {}", backend_title(settings.backend),
                     backend_name(settings.backend), shown(resolve_model(kStandardChatModel, settings)),
                     shown(resolve_model("gemini-3.8-flash", settings)));
}

}  // namespace zanvel::provider
