// The shared provider store: the settings block under one lock, the keys (kept in the secret
// store), the environment snapshot, the shared HTTP client and the published readiness. One store
// is built per service that needs it and handed out as a shared handle. Every method is safe to
// call from any thread. Lock order: the save lock, then the settings lock, then (inside the
// readiness computation) the account's read lock, then the readiness slot's lock; provider.json and
// the secret store are written after the settings lock is released, under the save lock.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/provider/context.h"
#include "core/provider/readiness.h"
#include "core/provider/settings.h"
#include "core/runtime/watch.h"

namespace zanvel::secrets {
class SecretStore;
}

namespace zanvel::provider {

// Where the API keys live in the secret store.
inline constexpr std::string_view kGeminiKeySecret = "provider-gemini-key";
inline constexpr std::string_view kTextKeySecret = "provider-text-key";

struct ProviderSources {
  std::filesystem::path provider_file{};
  std::filesystem::path profile_dir{};
  std::filesystem::path home_dir{};
  std::optional<std::string> vek_google_key{};
  EnvSnapshot env;
  std::shared_ptr<AccountService> account{};
  std::shared_ptr<secrets::SecretStore> secrets{};
  std::shared_ptr<::zanvel::http::Client> client{};
  boost::asio::any_io_executor executor;
  // Whether this build has a Zanvel Cloud to sign in to (its gateway address is a real one).
  CloudSignIn cloud_sign_in = CloudSignIn::Offered;
};

// A save that did not reach the disk; the in-memory settings hold the new values regardless.
struct SaveError {
  std::string message;
};

// What the dashboard may show of the keys (see key_hint).
struct KeyHints {
  std::string gemini;
  std::string text;
};

class Provider {
 public:
  // Provider::new: reads provider.json (moving keys found there into the secret store once, and
  // keeping an unreadable file as provider.json.bad), then computes the first readiness.
  static std::expected<std::shared_ptr<Provider>, std::string> create(ProviderSources sources);

  ProviderReadiness readiness() const;
  runtime::WatchReceiver<ProviderReadiness> watch_readiness() const;
  ProviderSettings settings() const;
  KeyHints key_hints() const;

  // Stores new settings: equal settings change nothing; otherwise the readiness is refreshed and
  // the keys and provider.json are written. Saves run one at a time, so the file always ends up
  // with the settings of the last save.
  std::expected<void, SaveError> save(const ProviderSettings& settings);

  // Runs `change` on the settings block under the store's lock, then refreshes the readiness
  // (still under the lock). For the local endpoint claim and the settings reload.
  template <class F>
  auto with_config(F&& change) {
    std::lock_guard lock(mutex_);
    if constexpr (std::is_void_v<std::invoke_result_t<F, ProviderConfig&>>) {
      change(config_);
      refresh(config_);
    } else {
      auto result = change(config_);
      refresh(config_);
      return result;
    }
  }

  // context::snapshot: no lock taken.
  ProviderContext snapshot() const;
  // What a request that needs a sign-in fails with: the ways to a working model this build
  // offers, and why provider.json was set aside when it was since the start.
  std::string no_model_text() const;
  // Why talking cannot start while chat works, for an account at `account` (see chat_without_voice).
  std::string voice_needs_cloud_text(AccountReadiness account) const;
  // context::resolved_settings: resolved under the lock.
  ResolvedSettings resolved_settings() const;

  const EnvSnapshot& env() const { return env_; }
  const std::string& vek_google_key() const { return vek_google_key_; }
  const std::filesystem::path& provider_file() const { return provider_file_; }

 private:
  Provider(ProviderSources sources, ProviderConfig config, ProviderReadiness first,
           std::optional<std::string> set_aside);
  // Recomputes and publishes the readiness; the caller holds the settings lock.
  void refresh(const ProviderConfig& config);
  ProviderReadiness compute(const ProviderConfig& config) const;
  std::expected<void, SaveError> write_keys(const ProviderSettings& before, const ProviderSettings& after);

  std::filesystem::path provider_file_;
  std::filesystem::path profile_dir_;
  std::filesystem::path home_dir_;
  std::string vek_google_key_;
  EnvSnapshot env_;
  std::shared_ptr<AccountService> account_;
  std::shared_ptr<secrets::SecretStore> secrets_;
  std::shared_ptr<::zanvel::http::Client> client_;
  boost::asio::any_io_executor executor_;

  std::mutex save_mutex_;
  mutable std::mutex mutex_;
  const CloudSignIn cloud_sign_in_;
  std::optional<std::string> set_aside_;  // why provider.json was kept aside; none after a save
  ProviderConfig config_;
  runtime::WatchSender<ProviderReadiness> readiness_tx_;
};

// The environment of this process, name to value.
EnvSnapshot environment_snapshot();

// The back-end for a store without a readable provider.json: stored account credentials, then the
// vek google key, GEMINI_API_KEY, OPENROUTER_API_KEY, OPENAI_API_KEY, ANTHROPIC_API_KEY.
ProviderBackend infer_backend(bool account_has_credentials, bool has_vek_google_key, const EnvSnapshot& env);

}  // namespace zanvel::provider
