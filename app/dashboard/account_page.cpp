#include "app/dashboard/account_page.h"

#include <array>
#include <chrono>

#include "app/signin/signin.h"
#include "core/account/account_service.h"
#include "core/account/addresses.h"
#include "core/account/gateway_request.h"
#include "core/log/log.h"
#include "core/provider/dispatch.h"
#include "core/provider/model_reply.h"
#include "core/provider/no_model.h"
#include "core/settings/settings_store.h"
#include "core/util/text.h"
#include "zanvel/deployment.h"

namespace zanvel::dashboard {
namespace {

using provider::ProviderBackend;

struct BackendOption {
  ProviderBackend backend;
  std::string_view key_hint;
  std::string_view key_placeholder;
  std::string_view default_chat_model;
  std::string_view default_fast_model;
  bool uses_vek_sign_in;
};

constexpr std::array<BackendOption, 8> kOptions = {{
    {ProviderBackend::Cloud, "", "", "gemini-4-hydrogen", "gemini-3.5-flash-lite", false},
    {ProviderBackend::Gemini, "Google AI Studio key \u2014 supports voice, chat, screen control, and writing.",
     "AIza...", "gemini-4-hydrogen", "gemini-3.5-flash-lite", false},
    {ProviderBackend::OpenAI,
     "OpenAI API key \u2014 powers voice, chat, writing, memory, web search, and screen control.", "sk-...",
     "gpt-4.1", "gpt-4.1-mini", false},
    {ProviderBackend::VekChatGPT,
     "Uses your ChatGPT sign-in from vek.", "", "gpt-6-luna",
     "gpt-6-luna-fast", true},
    {ProviderBackend::OpenRouter,
     "OpenRouter API key \u2014 powers chat, writing, and memory across models.",
     "sk-or-...", "google/gemini-2.5-pro", "google/gemini-2.5-flash", false},
    {ProviderBackend::Anthropic,
     "Anthropic API key \u2014 powers chat, writing, and memory.", "sk-ant-...",
     "claude-sonnet-4-5", "claude-haiku-4-5", false},
    {ProviderBackend::VekClaude,
     "Uses your Claude sign-in from vek. Text only; function calling isn\u2019t available.",
     "", "claude-sonnet-5-5", "claude-haiku-5-5", true},
    {ProviderBackend::Custom, "Any OpenAI-compatible endpoint (Ollama, LiteLLM, vLLM, etc.).",
     "API key (optional for localhost)", "", "", false},
}};

// Keys shorter than this show no character at all.
constexpr std::size_t kShortestShownKey = 12;
constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022";
constexpr std::string_view kFastModel = "gemini-3.5-flash-lite";
// The cloud back end of a build without Zanvel Cloud: the one way on.
constexpr std::string_view kChooseOwnKey = "Choose a provider above to use your own API key.";

nlohmann::ordered_json backend_options() {
  nlohmann::ordered_json options = nlohmann::ordered_json::array();
  for (const BackendOption& option : kOptions) {
    options.push_back({{"id", provider::backend_name(option.backend)},
                       {"title", provider::backend_title(option.backend)},
                       {"keyHint", option.key_hint},
                       {"keyPlaceholder", option.key_placeholder},
                       {"defaultChatModel", option.default_chat_model},
                       {"defaultFastModel", option.default_fast_model},
                       {"usesVekSignIn", option.uses_vek_sign_in}});
  }
  return options;
}

std::string_view usage_text(provider::AccountReadiness readiness) {
  switch (readiness) {
    case provider::AccountReadiness::GatewayNotConfigured: return "Zanvel gateway is not configured.";
    case provider::AccountReadiness::SignedOut: return "Sign in to use Zanvel Cloud.";
    case provider::AccountReadiness::Waitlisted:
      return "You\u2019re on the Zanvel Cloud list. We\u2019ll email you when you\u2019re in.";
    case provider::AccountReadiness::Ready: return "Zanvel Cloud \u00b7 Daily usage resets at midnight UTC.";
  }
  return "Sign in to use Zanvel Cloud.";
}

// The provider's line as this page shows it: the set-up it asks for is on this page, and while
// talking cannot start ("model \u00b7 Voice via ...") it names the model alone, as the voice line
// says what talking needs.
std::string page_subtitle(std::string subtitle, bool voice_refused) {
  constexpr std::string_view kElsewhere = " in Account.";
  if (subtitle.ends_with(kElsewhere)) subtitle.replace(subtitle.size() - kElsewhere.size(), kElsewhere.size(), " below.");
  if (voice_refused) subtitle = subtitle.substr(0, subtitle.find(" \u00b7 "));
  return subtitle;
}

nlohmann::ordered_json test_flight_address(const settings::SettingsStore& settings) {
  auto url = account::url_or_default(settings, "testFlightURL", deployment::kTestFlightUrl);
  if (!url) return nullptr;
  return std::string(url->buffer());
}

void refresh_provider(const DashboardState& dash) {
  dash.provider->with_config([](auto&) {});
}

std::expected<void, std::string> store_trimmed(const DashboardState& dash, std::string_view key, std::string_view text) {
  auto stored = settings::set_trimmed(*dash.settings, key, text);
  if (!stored) return std::unexpected("Could not update settings: " + stored.error().message());
  return {};
}

}  // namespace

std::string masked_key(std::string_view key) {
  if (key.empty()) return {};
  if (key.size() < kShortestShownKey) return std::string(kMask);
  return std::string(kMask) + std::string(key.substr(key.size() - 4));
}

commands::CommandResult access_answer(std::string_view body) {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  // A success status whose body is no JSON is no answer about access.
  if (parsed.is_discarded()) return std::unexpected(account::AccountError::json("the access reply is not JSON").message());
  bool approved = parsed.is_object() && parsed.contains("access") && parsed["access"] == "approved";
  return nlohmann::ordered_json(approved ? "Connected to Zanvel Cloud" : "Signed in (waitlisted)");
}

nlohmann::ordered_json account_view(const DashboardState& dash, std::optional<std::string> cloud_failure) {
  provider::ProviderSettings stored = dash.provider->settings();
  provider::ProviderReadiness readiness = dash.provider->readiness();
  provider::AccountState account = dash.account ? dash.account->state() : provider::AccountState{};
  const settings::SettingsStore& settings = *dash.settings;
  bool cloud_enabled = settings.get_flag("cloudContextEnabled").value_or(false);
  std::string gateway = settings.get_string("gatewayURL").value_or("");
  nlohmann::ordered_json sent = nlohmann::ordered_json::array();
  nlohmann::ordered_json left = nullptr;
  if (account.invites) {
    for (const provider::SentInvite& invite : account.invites->sent) {
      sent.push_back({{"email", invite.email}, {"joined", invite.joined}});
    }
    if (account.invites->left) left = *account.invites->left;
  }
  bool waitlisted = account.readiness == provider::AccountReadiness::Waitlisted;
  nlohmann::ordered_json voice = nullptr;
  if (provider::chat_without_voice(readiness, account.readiness)) {
    voice = dash.provider->voice_needs_cloud_text(account.readiness);
  }
  nlohmann::ordered_json no_sign_in = nullptr;
  if (account::cloud_sign_in(settings) == provider::CloudSignIn::NotInThisBuild) {
    no_sign_in = std::string(signin::kNoCloudToSignIn);
  }
  return {{"backend", provider::backend_name(stored.backend)},
          {"backends", backend_options()},
          {"providerReady", readiness.is_ready},
          {"providerSubtitle", no_sign_in.is_null() || readiness.is_ready || stored.backend != ProviderBackend::Cloud
                                   ? page_subtitle(readiness.status_subtitle, !voice.is_null())
                                   : std::string(kChooseOwnKey)},
          {"voiceText", voice},
          {"geminiKey", masked_key(stored.gemini_key)},
          {"textKey", masked_key(stored.text_key)},
          {"baseUrl", stored.base_url},
          {"chatModel", stored.chat_model},
          {"fastModel", stored.fast_model},
          {"liveModel", stored.live_model},
          {"defaultWorkerModel", "gemini-4-hydrogen"},
          {"defaultMemoryModel", "gemini-3.5-flash-lite"},
          {"defaultLiveModel", "gemini-4-live"},
          {"signedIn", waitlisted || account.readiness == provider::AccountReadiness::Ready},
          {"waitlisted", waitlisted},
          {"email", account.email ? nlohmann::ordered_json(*account.email) : nlohmann::ordered_json(nullptr)},
          {"usageText", usage_text(account.readiness)},
          {"signInUnavailable", no_sign_in},
          {"usingCustomGateway", !gateway.empty()},
          {"customGatewayUrl", gateway},
          {"customFirebaseApiKey", settings.get_string("firebaseAPIKey").value_or("")},
          {"defaultGatewayUrl", deployment::kGatewayUrl},
          {"cloudEnabled", cloud_enabled},
          {"cloudStatusText", cloud_enabled ? "Encrypted sync enabled."
                                            : "Off. Turn on to sync an encrypted copy with your iPhone and agents."},
          {"cloudFailure", cloud_failure ? nlohmann::ordered_json(*cloud_failure) : nlohmann::ordered_json(nullptr)},
          {"relayAutomatic", settings.get_flag("relayAutomatic").value_or(false)},
          {"testFlightUrl", test_flight_address(settings)},
          {"invitesLoaded", account.invites.has_value()},
          {"invitesLeft", left},
          {"sentInvites", sent}};
}

commands::CommandResult update_provider(const DashboardState& dash, const ProviderUpdatePayload& payload) {
  provider::ProviderSettings settings = dash.provider->settings();
  if (payload.backend) {
    if (auto backend = provider::parse_backend(*payload.backend)) settings.backend = *backend;
  }
  auto replace = [](std::string& field, const std::optional<std::string>& given) {
    if (given) field = *given;
  };
  replace(settings.gemini_key, payload.gemini_key);
  replace(settings.text_key, payload.text_key);
  replace(settings.base_url, payload.base_url);
  replace(settings.chat_model, payload.chat_model);
  replace(settings.fast_model, payload.fast_model);
  replace(settings.live_model, payload.live_model);
  // A save that did not reach the disk is logged by the store; the new settings still apply.
  (void)dash.provider->save(settings);
  return account_view(dash);
}

boost::asio::awaitable<commands::CommandResult> test_provider(std::shared_ptr<DashboardState> dash) {
  provider::ResolvedSettings resolved = dash->provider->resolved_settings();
  provider::ProviderContext context = dash->provider->snapshot();
  if (resolved.backend != ProviderBackend::Cloud) {
    provider::GeminiRequest request = {
        {"contents", {{{"role", "user"}, {"parts", {{{"text", "Reply with OK"}}}}}}},
        {"generationConfig", {{"maxOutputTokens", 16}}},
    };
    auto reply = co_await provider::dispatch::send(std::chrono::seconds(30), context, resolved, std::string(kFastModel),
                                                   std::move(request));
    if (!reply) co_return std::unexpected(reply.error().message());
    std::string text = provider::model::content_text(provider::model::first_candidate_content(*reply));
    if (util::trim_whitespace(text).empty()) co_return std::unexpected(std::string("Connected, but received an empty reply."));
    co_return nlohmann::ordered_json("Connected (" + provider::resolve_model(kFastModel, resolved) + ")");
  }
  if (!context.account || !dash->account) co_return std::unexpected(std::string("Sign in to Zanvel first"));
  auto reply = co_await account::connect_gateway(*dash->account, "access", std::nullopt, std::chrono::seconds(20));
  if (!reply) co_return std::unexpected(reply.error().message());
  co_return access_answer(*reply);
}

commands::CommandResult save_gateway(const DashboardState& dash, const std::string& gateway_url,
                                     const std::string& firebase_api_key) {
  std::string_view gateway = util::trim_whitespace(gateway_url);
  if (!gateway.empty() && !account::check_service_address(gateway)) {
    return std::unexpected(std::string("Invalid Zanvel gateway address."));
  }
  if (auto stored = store_trimmed(dash, "gatewayURL", gateway); !stored) return std::unexpected(stored.error());
  if (auto stored = store_trimmed(dash, "firebaseAPIKey", firebase_api_key); !stored) return std::unexpected(stored.error());
  if (dash.account) {
    account::AccountService::Locked locked = dash.account->lock();
    dash.account->publish(locked);
  }
  refresh_provider(dash);
  return account_view(dash);
}

commands::CommandResult sign_out(const DashboardState& dash) {
  if (dash.account) {
    if (auto done = dash.account->sign_out()) {
      log::write_line("signin: signed out");
    } else {
      log::write_line("signin: sign-out failed: " + done.error().message());
    }
  }
  refresh_provider(dash);
  return account_view(dash);
}

}  // namespace zanvel::dashboard
