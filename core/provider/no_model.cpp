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

AccountError explain_cloud_failure(AccountError error, const AccountState& account, const std::string& no_model) {
  if (account.has_credentials) return error;
  return AccountError{no_model, error.status};
}

}  // namespace zanvel::provider
