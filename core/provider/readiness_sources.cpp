#include "core/provider/account_port.h"
#include "core/provider/readiness.h"
#include "core/provider/vek_signin/auth.h"

namespace zanvel::provider {

VekSignIns read_vek_sign_ins(const std::filesystem::path& profile_dir) {
  VekSignIns sign_ins;
  sign_ins.chatgpt =
      vek_auth::read_oauth_entry(vek_auth::read_auth_file(profile_dir, vek_auth::kChatGptRecord)).has_value();
  sign_ins.claude = vek_auth::has_claude_sign_in(profile_dir).has_value();
  return sign_ins;
}

ProviderReadiness resolve_active(const ProviderConfig& config, const EnvSnapshot& env,
                                 const std::filesystem::path& profile_dir, std::string_view vek_google_key,
                                 const AccountService* account, CloudSignIn cloud) {
  std::optional<AccountState> state;
  if (account != nullptr) state = account->state();
  ProviderBackend backend = config.settings.backend;
  VekSignIns sign_ins;
  if (!config.claim && (backend == ProviderBackend::VekChatGPT || backend == ProviderBackend::VekClaude)) {
    sign_ins = read_vek_sign_ins(profile_dir);
  }
  return compute_readiness({config, env, vek_google_key, sign_ins, std::move(state), cloud});
}

}  // namespace zanvel::provider
