// The companion chat app's install in the background, started when the user goes on past the
// sub-agents step, and the cloud-coding set-up that follows every install of that app. The
// extension store and the cloud-coding set-up are reached through the managed states their
// owners register; without them nothing is installed and the set-up is skipped.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/shell/shell.h"

namespace zanvel::onboarding_actions {

inline constexpr std::string_view kChatAppListing = "zanvel-agents";
inline constexpr std::string_view kInstallFailedStatus =
    "Could not finish installing Zanvel Chat. You can install from Extensions later.";
inline constexpr std::string_view kNoStoreStatus =
    "This build has no extension store configured, so Zanvel Chat cannot be installed from it.";

struct StoreListing {
  std::string id;
  std::string name;
};

struct StoreError {
  // The listing has no download for this system; `system` names it.
  bool no_download_for_system = false;
  std::string system;
  std::string text;
};

// The extension store as the install uses it. Blocking calls; run on the blocking pool.
class ChatAppStore {
 public:
  virtual ~ChatAppStore() = default;
  // False in a build without a store: then nothing is asked of it.
  virtual bool configured() = 0;
  virtual std::vector<StoreListing> store_listings() = 0;
  virtual std::expected<void, std::string> refresh_index() = 0;
  virtual std::expected<void, StoreError> install(const StoreListing& listing) = 0;
};

// Managed states registered by the store's and the cloud-coding set-up's owners.
struct ChatAppStoreHandle {
  std::shared_ptr<ChatAppStore> store;
};
struct CloudCodingSetup {
  // Brings the cloud-coding set-up in line with the account; awaited to its end.
  std::function<boost::asio::awaitable<void>()> run;
};

// What is found on disk after an install.
struct InstalledFacts {
  std::function<bool()> chat_app_installed;
  std::function<bool()> vek_installed;
};
InstalledFacts installed_on_disk();

// The install's outcome as the status text ("" unless the install failed); logs each outcome.
std::string install_chat_app(ChatAppStore& store);

boost::asio::awaitable<void> refresh_cloud_coding(shell::Shell& app);
boost::asio::awaitable<void> background_chat_install(shell::Shell& app, InstalledFacts facts = installed_on_disk());

}  // namespace zanvel::onboarding_actions
