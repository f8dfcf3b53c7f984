// The tabs port's calls to the accessibility helper: listing the tabs of browser windows and
// selecting one, with the helper's side of both.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/linux/atspi_helper/call_table.h"
#include "platform/linux/atspi_helper/desktop_records_json.h"
#include "platform/linux/tabs/atspi_tabs.h"

namespace zanvel::platform::tabs {

inline constexpr const char* kListCall = "tabs.list";
inline constexpr const char* kActivateCall = "tabs.activate";
inline constexpr const char* kTabsContext = "AT-SPI browser tabs";

struct TabWindows {
  std::vector<BrowserWindow> windows;
};

// The tabs numbered "t1"... in listing order, and where each id points.
struct TabListing {
  std::vector<desktop::BrowserTab> tabs;
  std::map<std::string, TabLocator> locators;
};

struct TabActivation {
  BrowserWindow window;
  TabLocator at;
};

constexpr auto describe_json(json::Tag<BrowserWindow>) {
  return json::record("BrowserWindow", json::field("window_id", &BrowserWindow::window_id),
                      json::field("pid", &BrowserWindow::pid), json::field("title", &BrowserWindow::title),
                      json::field("browser", &BrowserWindow::browser));
}
constexpr auto describe_json(json::Tag<TabLocator>) {
  return json::record("TabLocator", json::field("window_id", &TabLocator::window_id),
                      json::field("position", &TabLocator::position), json::field("title", &TabLocator::title));
}
constexpr auto describe_json(json::Tag<TabWindows>) {
  return json::record("TabWindows", json::field("windows", &TabWindows::windows));
}
constexpr auto describe_json(json::Tag<TabListing>) {
  return json::record("TabListing", json::field("tabs", &TabListing::tabs),
                      json::field("locators", &TabListing::locators));
}
constexpr auto describe_json(json::Tag<TabActivation>) {
  return json::record("TabActivation", json::field("window", &TabActivation::window),
                      json::field("at", &TabActivation::at));
}

void add_tabs_calls(atspi_helper::CallTable& calls);

}  // namespace zanvel::platform::tabs
