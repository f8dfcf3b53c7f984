#include "platform/linux/tabs/atspi_tabs.h"

#include "core/util/text.h"
#include "platform/linux/atspi_helper/helper_client.h"
#include "platform/linux/tabs/tabs_calls.h"

namespace zanvel::platform::tabs {
namespace {

using desktop::InputActionError;

constexpr std::chrono::milliseconds kListLimit{5000};
constexpr std::chrono::milliseconds kSwitchLimit{3000};

}  // namespace

std::optional<std::string> AtspiTabs::browser_of(const std::string& app) const {
  auto found = browsers_.find(util::ascii_lower(app));
  if (found == browsers_.end()) return std::nullopt;
  return found->second;
}

desktop::PortResult<std::vector<desktop::BrowserTab>> AtspiTabs::list(const std::vector<BrowserWindow>& windows) {
  if (windows.empty()) return std::vector<desktop::BrowserTab>{};
  auto listing = atspi_helper::HelperClient::instance().call<TabListing>(kTabsContext, kListCall, TabWindows{windows},
                                                                         kListLimit);
  if (!listing) return std::unexpected(listing.error());
  std::lock_guard lock(mutex_);
  registry_ = std::move(listing->locators);
  return std::move(listing->tabs);
}

desktop::PortResult<TabLocator> AtspiTabs::locate(const std::string& tab_id) const {
  std::lock_guard lock(mutex_);
  auto found = registry_.find(tab_id);
  if (found == registry_.end()) {
    return std::unexpected(InputActionError::failed("switch tab", "Unknown tab id; call list_tabs again"));
  }
  return found->second;
}

desktop::PortResult<void> AtspiTabs::activate(const BrowserWindow& window, const TabLocator& at) {
  return atspi_helper::HelperClient::instance().call<void>(kTabsContext, kActivateCall, TabActivation{window, at},
                                                           kSwitchLimit);
}

}  // namespace zanvel::platform::tabs
