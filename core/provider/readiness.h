// What the chosen model set-up can do, for the user interface and the voice agent: computed from
// the settings block, the keys found, the coding agent's sign-ins and the account state. Plain
// values and a pure function; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/provider/account_state.h"
#include "core/provider/context.h"
#include "core/provider/settings.h"

namespace zanvel::provider {

class AccountService;

struct ProviderReadiness {
  ProviderBackend backend = ProviderBackend::Cloud;
  bool uses_local = false;
  bool uses_cloud = false;
  bool uses_own_key_ready = false;
  bool is_ready = false;
  bool can_talk = false;
  bool uses_openai_voice = false;
  bool uses_speech_session = false;
  bool can_use_computer_use = false;
  bool uses_openai_drive = false;
  std::string status_title{};
  std::string status_subtitle{};

  friend bool operator==(const ProviderReadiness&, const ProviderReadiness&) = default;
};

// What a ready own back-end says of talking in a build without Zanvel Cloud, after its model.
inline constexpr std::string_view kChatOnlyWithoutCloud = "Chat only: talking needs Zanvel Cloud, and this build has none";

// "ProviderReadiness { backend: Cloud, uses_local: false, ..., status_subtitle: \"...\" }".
std::string debug_string(const ProviderReadiness& readiness);

// The coding agent's sign-ins as found on disk.
struct VekSignIns {
  bool chatgpt = false;  // "chatgpt-subscription" reads as an OAuth sign-in
  bool claude = false;   // a Claude sign-in is held
};

struct ReadinessInputs {
  const ProviderConfig& config;
  const EnvSnapshot& env;
  std::string_view vek_google_key;
  VekSignIns sign_ins;
  std::optional<AccountState> account;  // none without an account service
  // Spoken conversation runs only through Zanvel Cloud; a build without one cannot talk.
  CloudSignIn cloud = CloudSignIn::Offered;
};

ProviderReadiness compute_readiness(const ReadinessInputs& inputs);

// The sign-ins of the coding agent under `profile_dir`.
VekSignIns read_vek_sign_ins(const std::filesystem::path& profile_dir);

// compute_readiness over the sign-ins read from disk and the account's current state.
ProviderReadiness resolve_active(const ProviderConfig& config, const EnvSnapshot& env,
                                 const std::filesystem::path& profile_dir, std::string_view vek_google_key,
                                 const AccountService* account, CloudSignIn cloud);

// What the dashboard may show of a key: "" when none, else "set" and, for keys long enough that
// it gives nothing away, the last four characters ("set …abcd"). Never the key.
std::string key_hint(std::string_view key);

}  // namespace zanvel::provider
