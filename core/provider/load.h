// Building the provider store of the home folder at start-up: the profile folder, the vek google
// key, the environment, the secret store and the shared HTTP client. Safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/provider/provider_store.h"

namespace zanvel::provider {

// The Gemini key kept in vek's sign-in file under `profile_dir`: the "google" record when it is
// {"type": "api_key", "key": text} and the key, trimmed, is not empty and does not begin with "!"
// or "$". None otherwise.
std::optional<std::string> read_vek_google_key(const std::filesystem::path& profile_dir);

namespace settings {

struct LoadOptions {
  boost::asio::any_io_executor executor;
  std::shared_ptr<AccountService> account;
  // The store's secret store; none opens the shared one of the home folder.
  std::shared_ptr<secrets::SecretStore> secrets;
  CloudSignIn cloud_sign_in = CloudSignIn::Offered;
};

// provider.json of `home`, the profile folder of home::profile_dir, the process environment.
std::expected<std::shared_ptr<Provider>, std::string> load(const std::filesystem::path& home, LoadOptions options);

}  // namespace settings
}  // namespace zanvel::provider
