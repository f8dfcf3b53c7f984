// The failure a model request meets when it needs Zanvel Cloud and nobody is signed in: it names
// the ways to a working model that this build offers. Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/provider/account_error.h"
#include "core/provider/account_state.h"
#include "core/provider/context.h"

namespace zanvel::provider {

// The text for a build with or without a Zanvel Cloud to sign in to; `provider_file` is where a
// back-end is chosen; `set_aside`, why the file was kept aside as provider.json.bad, when it was.
std::string no_model_text(CloudSignIn cloud, const std::filesystem::path& provider_file,
                          const std::optional<std::string>& set_aside);

// `error` of a Zanvel Cloud request, or the no-model text in its place when the account has no
// credentials (so the failure came from the missing sign-in).
AccountError explain_cloud_failure(AccountError error, const AccountState& account, const std::string& no_model);

}  // namespace zanvel::provider
