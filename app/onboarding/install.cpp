#include "app/onboarding/install.h"

#include <algorithm>

#include "app/onboarding/bridge.h"
#include "core/log/log.h"
#include "core/subagents/desk.h"
#include "core/subagents/vek.h"

namespace zanvel::onboarding_actions {
namespace {

std::optional<StoreListing> chat_listing(const std::vector<StoreListing>& listings) {
  auto found = std::find_if(listings.begin(), listings.end(),
                            [](const StoreListing& listing) { return listing.id == kChatAppListing; });
  if (found == listings.end()) return std::nullopt;
  return *found;
}

}  // namespace

InstalledFacts installed_on_disk() {
  return {[] { return subagents::desk_process::locate_app().has_value(); }, [] { return subagents::vek::find_binary(); }};
}

std::string install_chat_app(ChatAppStore& store) {
  if (!store.configured()) {
    log::write_line("onboarding: Zanvel Chat not installed: this build has no extension store");
    return std::string(kNoStoreStatus);
  }
  auto listing = chat_listing(store.store_listings());
  if (!listing) {
    (void)store.refresh_index();
    listing = chat_listing(store.store_listings());
  }
  if (!listing) return {};
  auto installed = store.install(*listing);
  if (installed) {
    log::write_line("onboarding: background Zanvel Chat install finished");
    return {};
  }
  if (installed.error().no_download_for_system) {
    log::write_line("onboarding: Zanvel Chat app not yet published for " + installed.error().system);
    return {};
  }
  log::write_line("onboarding: background Zanvel Chat install failed: " + installed.error().text);
  return std::string(kInstallFailedStatus);
}

boost::asio::awaitable<void> refresh_cloud_coding(shell::Shell& app) {
  auto setup = app.states().get<CloudCodingSetup>();
  if (!setup || !setup->run) co_return;
  co_await setup->run();
}

boost::asio::awaitable<void> background_chat_install(shell::Shell& app, InstalledFacts facts) {
  std::string status;
  auto bridge = app.states().get<onboarding_bridge::OnboardingBridge>();
  runtime::Runtime* runtime = bridge ? bridge->services().runtime : nullptr;
  auto store = app.states().get<ChatAppStoreHandle>();
  if (!facts.chat_app_installed() && store && store->store && runtime != nullptr) {
    auto install = [store] { return install_chat_app(*store->store); };
    status = co_await runtime->spawn_blocking(install);
  }
  const bool installed = facts.chat_app_installed();
  const bool vek = facts.vek_installed();
  co_await refresh_cloud_coding(app);
  onboarding_bridge::change_and_emit(app, [&](onboarding::OnboardingState& state) {
    state.zanvelChatInstalled = installed;
    state.vekInstalled = vek;
    state.subagentsInstalling = false;
    state.subagentsStatus = status;
    return true;
  });
}

}  // namespace zanvel::onboarding_actions
