// AtspiTabs: the browser tabs of the desktop port over AT-SPI. A listing reads the page tabs and
// the address entry of each browser window's frame (found by pid and title) and remembers where
// every tab id points; a switch selects the tab through its tab list's Selection, else its
// Action. The AT-SPI work runs in the accessibility helper, time-limited. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/ports.h"
#include "platform/linux/atspi/browsers.h"

namespace zanvel::platform::tabs {

struct BrowserWindow {
  std::string window_id;  // "0x..." as the window list gives it
  std::uint32_t pid = 0;
  std::string title;
  std::string browser;  // the short name
};

struct TabLocator {
  std::string window_id;
  std::int32_t position = 0;  // among the window's page tabs as listed
  std::string title;
};

inline constexpr std::size_t kAddressEntries = 12;
inline constexpr std::size_t kTabsPerWindow = 250;

class AtspiTabs {
 public:
  explicit AtspiTabs(atspi::BrowserTable browsers = atspi::default_browsers()) : browsers_(std::move(browsers)) {}

  // The short name of the browser whose process is `app`; none for other apps.
  std::optional<std::string> browser_of(const std::string& app) const;
  // The tabs of `windows` (top to bottom), numbered "t1"...; replaces the registry unless
  // there is no window.
  desktop::PortResult<std::vector<desktop::BrowserTab>> list(const std::vector<BrowserWindow>& windows);
  desktop::PortResult<TabLocator> locate(const std::string& tab_id) const;
  // Selects the tab at `at` in `window` (the same window as it stands now).
  desktop::PortResult<void> activate(const BrowserWindow& window, const TabLocator& at);

 private:
  atspi::BrowserTable browsers_;
  mutable std::mutex mutex_;
  std::map<std::string, TabLocator> registry_;
};

}  // namespace zanvel::platform::tabs
