#include "core/provider/no_model.h"

#include <fmt/format.h>

namespace zanvel::provider {

std::string no_model_text(CloudSignIn cloud, const std::filesystem::path& provider_file,
                          const std::optional<std::string>& set_aside) {
  const std::string choose =
      fmt::format("choose a model in {} (see \"Choosing a model\" in the README)", provider_file.string());
  std::string text = cloud == CloudSignIn::Offered
                         ? "Sign in to Zanvel first (Sign In\u2026 in the tray), or " + choose
                         : "No model is set up, and this build has no Zanvel Cloud to sign in to: " + choose;
  if (set_aside) {
    text += fmt::format(". Your provider.json did not read and was kept as provider.json.bad: {}", *set_aside);
  }
  return text;
}

bool chat_without_voice(const ProviderReadiness& readiness, AccountReadiness account) {
  return readiness.is_ready && !readiness.uses_cloud && account != AccountReadiness::Ready;
}

std::string voice_needs_cloud_text(CloudSignIn cloud, AccountReadiness account, std::string_view chat_model) {
  std::string_view why = ", and this build has none";
  if (cloud == CloudSignIn::Offered && account == AccountReadiness::SignedOut) {
    why = ": sign in with Sign In\u2026 in the tray";
  } else if (account == AccountReadiness::Waitlisted) {
    why = ", and your account is still on its waitlist";
  }
  return fmt::format("Spoken conversation needs Zanvel Cloud{}. Chat works with {}.", why, chat_model);
}

AccountError explain_cloud_failure(AccountError error, const AccountState& account, const std::string& no_model) {
  if (account.has_credentials) return error;
  return AccountError{no_model, error.status};
}

}  // namespace zanvel::provider
