#include "app/onboarding/chat_app_store.h"

#include "core/plugins/plugin_manager.h"
#include "core/runtime/runtime.h"

namespace zanvel::onboarding_actions {
namespace {

class ManagerChatAppStore final : public ChatAppStore {
 public:
  ManagerChatAppStore(std::shared_ptr<plugins::PluginManager> manager, runtime::Runtime& runtime)
      : manager_(std::move(manager)), runtime_(runtime) {}

  bool configured() override { return manager_->release_key().has_value(); }

  std::vector<StoreListing> store_listings() override {
    std::vector<StoreListing> listings;
    for (const auto& listing : manager_->store_listings()) listings.push_back({listing.id, listing.name});
    return listings;
  }

  std::expected<void, std::string> refresh_index() override {
    auto refreshed = runtime_.block_on(manager_->refresh_store());
    if (!refreshed) return std::unexpected(refreshed.error().to_string());
    return {};
  }

  std::expected<void, StoreError> install(const StoreListing& listing) override {
    auto installed = runtime_.block_on(manager_->install(listing.id));
    if (installed) return {};
    const plugins::PluginError& error = installed.error();
    StoreError failure;
    failure.no_download_for_system = error.kind == plugins::PluginErrorKind::UnsupportedPlatform;
    failure.system = error.target;
    failure.text = error.to_string();
    return std::unexpected(std::move(failure));
  }

 private:
  std::shared_ptr<plugins::PluginManager> manager_;
  runtime::Runtime& runtime_;
};

}  // namespace

std::shared_ptr<ChatAppStore> manager_chat_app_store(std::shared_ptr<plugins::PluginManager> manager,
                                                     runtime::Runtime& runtime) {
  return std::make_shared<ManagerChatAppStore>(std::move(manager), runtime);
}

}  // namespace zanvel::onboarding_actions
