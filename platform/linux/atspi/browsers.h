// The supported browsers: the process's file stem (ASCII lower case, exact) and the short name
// that browser tabs carry. The ports take the table as a constructor value, so that tests can
// name the fixture a browser.
#pragma once

#include <map>
#include <string>

namespace zanvel::platform::atspi {

using BrowserTable = std::map<std::string, std::string, std::less<>>;

inline BrowserTable default_browsers() {
  return {{"chrome", "chrome"},   {"msedge", "edge"},         {"firefox", "firefox"},
          {"brave", "brave"},     {"vivaldi", "vivaldi"},     {"opera", "opera"},
          {"chromium", "chromium"}, {"firefox-esr", "firefox"}, {"vivaldi-bin", "vivaldi"}};
}

}  // namespace zanvel::platform::atspi
