#include "core/provider/provider_store.h"

#include <unistd.h>

#include <system_error>

#include "core/log/log.h"
#include "core/provider/account_port.h"
#include "core/provider/http_glue.h"
#include "core/provider/provider_file.h"
#include "core/secrets/secret_store.h"
#include "core/util/atomic_write.h"
#include "core/provider/no_model.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"
#include "core/util/text.h"

extern char** environ;

namespace zanvel::provider {
namespace {

bool env_set(const EnvSnapshot& env, const char* name) {
  auto found = env.find(name);
  return found != env.end() && !util::trim_whitespace(found->second).empty();
}

// An unreadable file is moved aside so that the next save cannot overwrite what the user wrote.
void keep_bad_file(const std::filesystem::path& path, std::string_view reason) {
  (void)util::keep_bad_file_as("provider", path, provider_file::kBadFileName, reason);
}

std::expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                     const ProviderSettings& settings) {
  std::error_code error;
  std::filesystem::create_directories(util::atomic_write::folder_of(path), error);
  if (error) return std::unexpected(error.message());
  auto written = util::atomic_write::write_private_file(path, provider_file::write(settings));
  if (!written) return std::unexpected(written.error().message);
  return {};
}

// Moves keys found in an older provider.json into the secret store, then rewrites the file
// without them. The file is left as it was when the secret store refuses the keys.
void migrate_keys(const ProviderSources& sources, const ProviderSettings& settings) {
  for (auto [name, value] : {std::pair{kGeminiKeySecret, &settings.gemini_key},
                             std::pair{kTextKeySecret, &settings.text_key}}) {
    if (value->empty()) continue;
    if (auto stored = sources.secrets->set(name, *value); !stored) {
      log::write_line("provider: could not move the API keys into the secret store: " + stored.error().message);
      return;
    }
  }
  if (auto rewritten = write_settings_file(sources.provider_file, settings); !rewritten) {
    log::write_line("provider: could not write provider.json: " + rewritten.error());
    return;
  }
  log::write_line("provider: moved the API keys from provider.json into the secret store");
}

// `set_aside` receives why provider.json was kept aside, when it was.
ProviderSettings load_settings(const ProviderSources& sources, std::optional<std::string>& set_aside) {
  bool has_credentials = sources.account && sources.account->state().has_credentials;
  auto infer = [&] {
    ProviderSettings inferred;
    inferred.backend = infer_backend(has_credentials, sources.vek_google_key.has_value(), sources.env);
    return inferred;
  };
  ProviderSettings settings;
  util::atomic_write::remove_stale_temps(util::atomic_write::folder_of(sources.provider_file));
  auto text = util::read_file_if_present(sources.provider_file);
  if (!text) {
    set_aside = text.error().code.message();
    keep_bad_file(sources.provider_file, *set_aside);
    settings = infer();
  } else if (!*text) {
    settings = infer();
  } else if (auto parsed = provider_file::parse(**text); !parsed) {
    set_aside = parsed.error();
    keep_bad_file(sources.provider_file, *set_aside);
    settings = infer();
  } else if (parsed->holds_keys) {
    migrate_keys(sources, parsed->settings);
    return parsed->settings;
  } else {
    settings = parsed->settings;
  }
  settings.gemini_key = sources.secrets->get(kGeminiKeySecret).value_or("");
  settings.text_key = sources.secrets->get(kTextKeySecret).value_or("");
  return settings;
}

}  // namespace

ProviderBackend infer_backend(bool account_has_credentials, bool has_vek_google_key, const EnvSnapshot& env) {
  if (account_has_credentials) return ProviderBackend::Cloud;
  if (has_vek_google_key || env_set(env, "GEMINI_API_KEY")) return ProviderBackend::Gemini;
  if (env_set(env, "OPENROUTER_API_KEY")) return ProviderBackend::OpenRouter;
  if (env_set(env, "OPENAI_API_KEY")) return ProviderBackend::OpenAI;
  if (env_set(env, "ANTHROPIC_API_KEY")) return ProviderBackend::Anthropic;
  return ProviderBackend::Cloud;
}

EnvSnapshot environment_snapshot() {
  EnvSnapshot env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return env;
}

std::expected<std::shared_ptr<Provider>, std::string> Provider::create(ProviderSources sources) {
  if (!sources.secrets) return std::unexpected(std::string("Provider store needs a secret store"));
  if (!sources.client) {
    auto client = http_glue::build_tls_client(sources.executor);
    if (!client) return std::unexpected(client.error());
    sources.client = std::move(*client);
  }
  ProviderConfig config;
  std::optional<std::string> set_aside;
  config.settings = load_settings(sources, set_aside);
  ProviderReadiness first = resolve_active(config, sources.env, sources.profile_dir,
                                           sources.vek_google_key.value_or(""), sources.account.get(),
                                           sources.cloud_sign_in);
  return std::shared_ptr<Provider>(
      new Provider(std::move(sources), std::move(config), std::move(first), std::move(set_aside)));
}

Provider::Provider(ProviderSources sources, ProviderConfig config, ProviderReadiness first,
                   std::optional<std::string> set_aside)
    : provider_file_(std::move(sources.provider_file)),
      profile_dir_(std::move(sources.profile_dir)),
      home_dir_(std::move(sources.home_dir)),
      vek_google_key_(sources.vek_google_key.value_or("")),
      env_(std::move(sources.env)),
      account_(std::move(sources.account)),
      secrets_(std::move(sources.secrets)),
      client_(std::move(sources.client)),
      executor_(std::move(sources.executor)),
      cloud_sign_in_(sources.cloud_sign_in),
      set_aside_(std::move(set_aside)),
      config_(std::move(config)),
      readiness_tx_(runtime::watch(std::move(first)).first) {}

ProviderReadiness Provider::readiness() const { return readiness_tx_.borrow(); }

runtime::WatchReceiver<ProviderReadiness> Provider::watch_readiness() const { return readiness_tx_.subscribe(); }

ProviderSettings Provider::settings() const {
  std::lock_guard lock(mutex_);
  return config_.settings;
}

KeyHints Provider::key_hints() const {
  std::lock_guard lock(mutex_);
  return KeyHints{key_hint(keys::gemini_key(config_.settings.gemini_key, env_, vek_google_key_)),
                  key_hint(keys::text_key(config_.settings, env_))};
}

ProviderReadiness Provider::compute(const ProviderConfig& config) const {
  return resolve_active(config, env_, profile_dir_, vek_google_key_, account_.get(), cloud_sign_in_);
}

void Provider::refresh(const ProviderConfig& config) { readiness_tx_.send(compute(config)); }

std::expected<void, SaveError> Provider::save(const ProviderSettings& settings) {
  std::lock_guard save_lock(save_mutex_);
  ProviderSettings before;
  {
    std::lock_guard lock(mutex_);
    if (config_.settings == settings) return {};
    before = config_.settings;
    config_.settings = settings;
    set_aside_.reset();
    refresh(config_);
  }
  auto keys_written = write_keys(before, settings);
  if (auto written = write_settings_file(provider_file_, settings); !written) {
    log::write_line("provider: could not write provider.json: " + written.error());
    return std::unexpected(SaveError{"Could not save provider.json: " + written.error()});
  }
  return keys_written;
}

std::expected<void, SaveError> Provider::write_keys(const ProviderSettings& before, const ProviderSettings& after) {
  for (auto [name, old_value, new_value] :
       {std::tuple{kGeminiKeySecret, &before.gemini_key, &after.gemini_key},
        std::tuple{kTextKeySecret, &before.text_key, &after.text_key}}) {
    if (*old_value == *new_value) continue;
    if (auto stored = secrets_->set(name, *new_value); !stored) {
      log::write_line("provider: could not store the API keys: " + stored.error().message);
      return std::unexpected(SaveError{"Could not store the API keys: " + stored.error().message});
    }
  }
  return {};
}

ProviderContext Provider::snapshot() const {
  return ProviderContext{profile_dir_, home_dir_, client_, account_, executor_, no_model_text()};
}

std::string Provider::no_model_text() const {
  std::optional<std::string> set_aside;
  {
    std::lock_guard lock(mutex_);
    set_aside = set_aside_;
  }
  return provider::no_model_text(cloud_sign_in_, provider_file_, set_aside);
}

std::string Provider::voice_needs_cloud_text(AccountReadiness account) const {
  const std::string model = resolve_model(kStandardChatModel, resolved_settings());
  return provider::voice_needs_cloud_text(cloud_sign_in_, account, model);
}

ResolvedSettings Provider::resolved_settings() const {
  std::lock_guard lock(mutex_);
  return settings::resolve(config_, env_, vek_google_key_);
}

}  // namespace zanvel::provider
