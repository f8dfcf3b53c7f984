#include "core/provider/load.h"

#include "core/home/home.h"
#include "core/provider/provider_file.h"
#include "core/provider/vek_signin/auth.h"
#include "core/secrets/secret_store.h"
#include "core/util/text.h"

namespace zanvel::provider {

std::optional<std::string> read_vek_google_key(const std::filesystem::path& profile_dir) {
  std::optional<Json> record = vek_auth::read_auth_file(profile_dir, "google");
  if (!record || !record->is_object()) return std::nullopt;
  auto type = record->find("type");
  auto key = record->find("key");
  if (type == record->end() || *type != "api_key" || key == record->end() || !key->is_string()) {
    return std::nullopt;
  }
  std::string trimmed(util::trim_whitespace(key->get_ref<const std::string&>()));
  if (trimmed.empty() || trimmed.front() == '!' || trimmed.front() == '$') return std::nullopt;
  return trimmed;
}

namespace settings {

std::expected<std::shared_ptr<Provider>, std::string> load(const std::filesystem::path& home, LoadOptions options) {
  std::filesystem::path profile = home::profile_dir();
  ProviderSources sources;
  sources.provider_file = home / provider_file::kFileName;
  sources.profile_dir = profile;
  sources.home_dir = home;
  sources.vek_google_key = read_vek_google_key(profile);
  sources.env = environment_snapshot();
  sources.account = std::move(options.account);
  sources.secrets = options.secrets ? std::move(options.secrets)
                                    : secrets::SecretStore::open(home, secrets::StoreMode::Shared);
  sources.executor = std::move(options.executor);
  sources.cloud_sign_in = options.cloud_sign_in;
  return Provider::create(std::move(sources));
}

}  // namespace settings
}  // namespace zanvel::provider
