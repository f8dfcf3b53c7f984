// The failure a model request meets when it needs Zanvel Cloud and nobody is signed in: it names
// the ways to a working model that this build offers. Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/provider/account_error.h"
#include "core/provider/account_state.h"
#include "core/provider/context.h"
#include "core/provider/readiness.h"

namespace zanvel::provider {

// The text for a build with or without a Zanvel Cloud to sign in to; `provider_file` is where a
// back-end is chosen; `set_aside`, why the file was kept aside as provider.json.bad, when it was.
std::string no_model_text(CloudSignIn cloud, const std::filesystem::path& provider_file,
                          const std::optional<std::string>& set_aside);

// Spoken conversation goes only through Zanvel Cloud. Whether it is refused while the chosen
// model serves chat: an own back-end that is ready and an account that is not admitted.
bool chat_without_voice(const ProviderReadiness& readiness, AccountReadiness account);

// What the island shows then: it leads to the Account page, which shows the whole sentence.
inline constexpr std::string_view kVoiceNeedsCloud = "Can't talk: see Account";

// The whole sentence: what spoken conversation needs, why this set-up does not have it, and that
// chat works with `chat_model`.
std::string voice_needs_cloud_text(CloudSignIn cloud, AccountReadiness account, std::string_view chat_model);

// `error` of a Zanvel Cloud request, or the no-model text in its place when the account has no
// credentials (so the failure came from the missing sign-in).
AccountError explain_cloud_failure(AccountError error, const AccountState& account, const std::string& no_model);

}  // namespace zanvel::provider
