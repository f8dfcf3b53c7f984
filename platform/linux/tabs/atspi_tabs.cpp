#include "platform/linux/tabs/atspi_tabs.h"

#include "core/util/text.h"
#include "platform/linux/atspi/accessibility_thread.h"
#include "platform/linux/atspi/address.h"

namespace zanvel::platform::tabs {
namespace {

using atspi::Accessible;
using desktop::InputActionError;

constexpr std::chrono::milliseconds kListLimit{5000};
constexpr std::chrono::milliseconds kSwitchLimit{3000};
constexpr std::size_t kWindowElements = 5000;
constexpr std::size_t kChildren = 300;
constexpr std::chrono::milliseconds kWindowTime{1500};
constexpr const char* kContext = "AT-SPI browser tabs";

struct WindowTabs {
  std::string address;
  std::vector<Accessible> tabs;
};

// One walk of a frame for its first address entry values and its page tabs.
WindowTabs read_window(Accessible frame) {
  WindowTabs found;
  std::size_t entries = 0;
  atspi::walk(std::move(frame), {kWindowElements, kChildren, kWindowTime}, [&](const Accessible& element) {
    const AtspiRole role = element.role();
    if (role == ATSPI_ROLE_PASSWORD_TEXT) return atspi::Visit::Skip;
    if (role == ATSPI_ROLE_ENTRY && found.address.empty() && entries < kAddressEntries) {
      ++entries;
      found.address = atspi::address_of(element.text(atspi::kTextReadLimit).value_or("")).value_or("");
    }
    if (role == ATSPI_ROLE_PAGE_TAB && found.tabs.size() < kTabsPerWindow) {
      found.tabs.push_back(Accessible::share(element.get()));
      return atspi::Visit::Skip;
    }
    return atspi::Visit::Enter;
  });
  return found;
}

bool select(const Accessible& tab) {
  Accessible list = tab.parent();
  const int index = tab.index_in_parent();
  if (list && index >= 0) {
    if (AtspiSelection* selection = atspi_accessible_get_selection_iface(list.get())) {
      GError* error = nullptr;
      bool done = atspi_selection_select_child(selection, index, &error);
      if (error != nullptr) g_error_free(error);
      g_object_unref(selection);
      if (done) return true;
    }
  }
  AtspiAction* action = atspi_accessible_get_action_iface(tab.get());
  if (action == nullptr) return false;
  GError* error = nullptr;
  bool done = atspi_action_get_n_actions(action, &error) > 0 && error == nullptr &&
              atspi_action_do_action(action, 0, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(action);
  return done;
}

}  // namespace

std::optional<std::string> AtspiTabs::browser_of(const std::string& app) const {
  auto found = browsers_.find(util::ascii_lower(app));
  if (found == browsers_.end()) return std::nullopt;
  return found->second;
}

desktop::PortResult<std::vector<desktop::BrowserTab>> AtspiTabs::list(const std::vector<BrowserWindow>& windows) {
  if (windows.empty()) return std::vector<desktop::BrowserTab>{};
  using Listing = std::pair<std::vector<desktop::BrowserTab>, std::map<std::string, TabLocator>>;
  auto listing = atspi::AccessibilityThread::instance().call<Listing>(kContext, kListLimit, [windows] {
    Listing out;
    for (const BrowserWindow& window : windows) {
      Accessible frame = atspi::find_frame(window.pid, window.title);
      if (!frame) continue;
      WindowTabs found = read_window(std::move(frame));
      for (std::size_t i = 0; i < found.tabs.size(); ++i) {
        const Accessible& tab = found.tabs[i];
        const std::string id = "t" + std::to_string(out.first.size() + 1);
        const bool active = tab.has_state(ATSPI_STATE_SELECTED);
        const std::string title = tab.name();
        out.second[id] = TabLocator{window.window_id, static_cast<std::int32_t>(i), title};
        out.first.push_back({id, window.browser, title, active ? found.address : "", active});
      }
    }
    return desktop::PortResult<Listing>(std::move(out));
  });
  if (!listing) return std::unexpected(listing.error());
  std::lock_guard lock(mutex_);
  registry_ = std::move(listing->second);
  return std::move(listing->first);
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
  return atspi::AccessibilityThread::instance().call<void>(kContext, kSwitchLimit, [window, at]() -> desktop::PortResult<void> {
    Accessible frame = atspi::find_frame(window.pid, window.title);
    if (!frame) return std::unexpected(InputActionError::failed(kContext, "the browser window has no accessible frame"));
    WindowTabs found = read_window(std::move(frame));
    const auto position = static_cast<std::size_t>(at.position);
    // A tab closed before the wanted one moves another into its place: the title tells.
    if (at.position < 0 || position >= found.tabs.size() || found.tabs[position].name() != at.title) {
      return std::unexpected(InputActionError::failed("switch tab", "Tab no longer exists; call list_tabs again"));
    }
    if (!select(found.tabs[position])) {
      return std::unexpected(InputActionError::failed("switch tab", "Could not activate that browser tab"));
    }
    return {};
  });
}

}  // namespace zanvel::platform::tabs
