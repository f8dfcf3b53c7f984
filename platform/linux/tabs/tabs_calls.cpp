#include "platform/linux/tabs/tabs_calls.h"

#include "platform/linux/atspi/address.h"

namespace zanvel::platform::tabs {
namespace {

using atspi::Accessible;
using desktop::InputActionError;

constexpr std::size_t kWindowElements = 5000;
constexpr std::size_t kChildren = 300;
constexpr std::chrono::milliseconds kWindowTime{1500};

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
  bool done =
      atspi_action_get_n_actions(action, &error) > 0 && error == nullptr && atspi_action_do_action(action, 0, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(action);
  return done;
}

desktop::PortResult<TabListing> list_call(const TabWindows& request, atspi_helper::Clock::time_point) {
  TabListing out;
  for (const BrowserWindow& window : request.windows) {
    Accessible frame = atspi::find_frame(window.pid, window.title);
    if (!frame) continue;
    WindowTabs found = read_window(std::move(frame));
    for (std::size_t i = 0; i < found.tabs.size(); ++i) {
      const Accessible& tab = found.tabs[i];
      const std::string id = "t" + std::to_string(out.tabs.size() + 1);
      const bool active = tab.has_state(ATSPI_STATE_SELECTED);
      const std::string title = tab.name();
      out.locators[id] = TabLocator{window.window_id, static_cast<std::int32_t>(i), title};
      out.tabs.push_back({id, window.browser, title, active ? found.address : "", active});
    }
  }
  return out;
}

desktop::PortResult<void> activate_call(const TabActivation& request, atspi_helper::Clock::time_point) {
  const BrowserWindow& window = request.window;
  const TabLocator& at = request.at;
  Accessible frame = atspi::find_frame(window.pid, window.title);
  if (!frame)
    return std::unexpected(InputActionError::failed(kTabsContext, "the browser window has no accessible frame"));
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
}

}  // namespace

void add_tabs_calls(atspi_helper::CallTable& calls) {
  calls.add_typed<TabWindows, TabListing>(kListCall, kTabsContext, list_call);
  calls.add_typed<TabActivation, void>(kActivateCall, kTabsContext, activate_call);
}

}  // namespace zanvel::platform::tabs
