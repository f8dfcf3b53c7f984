#include "core/provider/readiness.h"

#include <fmt/format.h>

#include "core/provider/openai/translate.h"
#include "core/util/text.h"

namespace zanvel::provider {
namespace {

constexpr std::string_view kDefaultRealtimeModel = "gpt-realtime-2.1-mini";

bool custom_ready(const ProviderSettings& settings, const std::string& text_key) {
  auto endpoint = chat_completions_url(settings.base_url);
  if (!endpoint) return false;
  if (util::trim_whitespace(settings.chat_model).empty()) return false;
  return !text_key.empty() || is_local_http(*endpoint);
}

bool own_key_ready(const ReadinessInputs& in, const std::string& gemini_key, const std::string& text_key) {
  const ProviderSettings& settings = in.config.settings;
  switch (settings.backend) {
    case ProviderBackend::Cloud: return false;
    case ProviderBackend::Gemini: return !gemini_key.empty();
    case ProviderBackend::OpenAI:
    case ProviderBackend::OpenRouter:
    case ProviderBackend::Anthropic: return !text_key.empty();
    case ProviderBackend::VekChatGPT: return in.sign_ins.chatgpt;
    case ProviderBackend::VekClaude: return in.sign_ins.claude;
    case ProviderBackend::Custom: return custom_ready(settings, text_key);
  }
  return false;
}

bool signed_in(const std::optional<AccountState>& account) {
  return account && account->readiness != AccountReadiness::GatewayNotConfigured &&
         account->readiness != AccountReadiness::SignedOut;
}

void fill_cloud(ProviderReadiness& out, const std::optional<AccountState>& account, CloudSignIn cloud) {
  bool admitted = account && account->readiness == AccountReadiness::Ready;
  out.uses_cloud = true;
  out.is_ready = out.can_talk = out.can_use_computer_use = admitted;
  if (!signed_in(account)) {
    out.status_title = "Not Signed In";
    out.status_subtitle = cloud == CloudSignIn::NotInThisBuild
                              ? "This build has no Zanvel Cloud to sign in to: add your own API key in Account."
                              : "Sign in to Zanvel Cloud or add your own API key.";
    return;
  }
  out.status_title =
      account->gateway_mode == GatewayMode::CustomGatewayUnsealed ? "Custom Gateway" : "Zanvel Account";
  if (account->readiness == AccountReadiness::Waitlisted) {
    out.status_subtitle = "On the Zanvel Cloud waitlist \u2014 or add your own API key in Account.";
  } else {
    out.status_subtitle = account->email ? *account->email : "Signed in to Zanvel Cloud";
  }
}

std::string own_key_subtitle(const ReadinessInputs& in, const ProviderReadiness& out) {
  ProviderBackend backend = in.config.settings.backend;
  if (!out.uses_own_key_ready) {
    if (backend == ProviderBackend::VekChatGPT || backend == ProviderBackend::VekClaude) {
      return fmt::format("Sign in with vek to use {}.", backend_title(backend));
    }
    return fmt::format("Finish {} setup in Account.", backend_title(backend));
  }
  std::string model = resolve_model(kStandardChatModel, settings::resolve(in.config, in.env, in.vek_google_key));
  if (in.cloud == CloudSignIn::NotInThisBuild) return fmt::format("{} \u00b7 {}", model, kChatOnlyWithoutCloud);
  if (out.uses_openai_voice) {
    std::string live(util::trim_whitespace(in.config.settings.live_model));
    if (live.empty()) live = kDefaultRealtimeModel;
    return fmt::format("{} \u00b7 Voice via {}", model, live);
  }
  if (out.uses_speech_session) return fmt::format("{} \u00b7 On-device speech", model);
  return fmt::format("{} \u00b7 Voice via Gemini key", model);
}

void fill_own_key(ProviderReadiness& out, const ReadinessInputs& in, const std::string& gemini_key,
                  const std::string& text_key) {
  ProviderBackend backend = in.config.settings.backend;
  bool has_gemini = !gemini_key.empty();
  bool ready = out.uses_own_key_ready;
  out.is_ready = ready;
  if (backend == ProviderBackend::Gemini) {
    out.can_talk = out.can_use_computer_use = has_gemini;
    out.status_subtitle = ready ? "Using your Gemini API key directly" : "Add your Gemini API key in Account.";
  } else if (backend == ProviderBackend::OpenAI) {
    bool openai_voice = !text_key.empty() && !has_gemini;
    out.can_talk = out.can_use_computer_use = openai_voice || has_gemini;
    out.uses_openai_voice = out.uses_openai_drive = openai_voice;
    out.status_subtitle = own_key_subtitle(in, out);
  } else {
    bool speech = static_cast<int>(backend) >= 3 && !has_gemini;
    out.can_talk = speech ? ready : true;
    out.can_use_computer_use = has_gemini;
    out.uses_speech_session = speech;
    out.status_subtitle = own_key_subtitle(in, out);
  }
  out.status_title = backend_title(backend);
}

}  // namespace

ProviderReadiness compute_readiness(const ReadinessInputs& in) {
  const ProviderSettings& settings = in.config.settings;
  std::string gemini_key = keys::gemini_key(settings.gemini_key, in.env, in.vek_google_key);
  std::string text_key = keys::text_key(settings, in.env);
  ProviderReadiness out;
  out.backend = settings.backend;
  out.uses_own_key_ready = own_key_ready(in, gemini_key, text_key);
  if (in.config.claim) {
    out.uses_local = out.is_ready = out.can_talk = out.uses_speech_session = true;
    out.status_title = "Local (Incognito)";
    out.status_subtitle = fmt::format("{} at {}", in.config.claim->model, in.config.claim->url);
    return out;
  }
  if (settings.backend == ProviderBackend::Cloud) {
    fill_cloud(out, in.account, in.cloud);
  } else {
    fill_own_key(out, in, gemini_key, text_key);
  }
  return out;
}

std::string debug_string(const ProviderReadiness& r) {
  static constexpr std::array<std::string_view, 8> kVariants = {
      "Cloud", "Gemini", "OpenAI", "VekChatGPT", "OpenRouter", "Anthropic", "VekClaude", "Custom"};
  return fmt::format(
      "ProviderReadiness {{ backend: {}, uses_local: {}, uses_cloud: {}, uses_own_key_ready: {}, "
      "is_ready: {}, can_talk: {}, uses_openai_voice: {}, uses_speech_session: {}, "
      "can_use_computer_use: {}, uses_openai_drive: {}, status_title: {:?}, status_subtitle: {:?} }}",
      kVariants[static_cast<std::size_t>(r.backend)], r.uses_local, r.uses_cloud, r.uses_own_key_ready,
      r.is_ready, r.can_talk, r.uses_openai_voice, r.uses_speech_session, r.can_use_computer_use,
      r.uses_openai_drive, r.status_title, r.status_subtitle);
}

std::string key_hint(std::string_view key) {
  if (key.empty()) return {};
  constexpr std::size_t kShown = 4;
  constexpr std::size_t kLongEnough = 12;
  if (key.size() < kLongEnough) return "set";
  std::string_view tail = key.substr(key.size() - kShown);
  for (char c : tail) {
    if (static_cast<unsigned char>(c) >= 0x80) return "set";
  }
  return fmt::format("set \u2026{}", tail);
}

}  // namespace zanvel::provider
