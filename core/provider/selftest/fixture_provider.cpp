#include "core/provider/selftest/fixture_provider.h"

#include "core/http/client.h"
#include "core/secrets/secret_store.h"

namespace zanvel::provider::selftest {

std::expected<std::shared_ptr<Provider>, std::string> fixture_provider(const std::filesystem::path& home,
                                                                       boost::asio::any_io_executor executor,
                                                                       const FixtureBackend& backend) {
  ProviderSources sources;
  sources.provider_file = home / backend.file_name;
  sources.profile_dir = home;
  sources.home_dir = home;
  sources.secrets = secrets::SecretStore::open(home, secrets::StoreMode::Selftest);
  sources.client = std::make_shared<::zanvel::http::Client>(executor);
  sources.executor = executor;
  auto created = Provider::create(std::move(sources));
  if (!created) return std::unexpected(created.error());
  ProviderSettings settings;
  settings.backend = ProviderBackend::Custom;
  settings.text_key = backend.text_key;
  settings.base_url = backend.base_url;
  settings.chat_model = backend.chat_model;
  settings.fast_model = backend.fast_model;
  (void)(*created)->save(settings);
  return *created;
}

}  // namespace zanvel::provider::selftest
