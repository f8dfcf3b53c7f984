#include "core/screen/desktop_format.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "core/files/regex.h"
#include "core/files/unicode_text.h"
#include "core/util/text.h"

namespace zanvel::screen {
namespace {

constexpr std::size_t kWindowsPerApp = 12;
constexpr std::size_t kTitleChars = 70;
constexpr std::size_t kTabs = 250;
constexpr std::size_t kTabTitleChars = 80;
constexpr std::size_t kTabUrlChars = 100;

using nlohmann::json;

std::string one_line(std::string_view title) {
  static const auto whitespace = files::Regex::compile(R"(\s+)");
  std::string collapsed = whitespace->replace_all(title, " ");
  return std::string(files::trim_unicode(collapsed));
}

std::string window_text(const desktop::WindowInfo& window, const std::vector<DisplayInfo>& displays) {
  std::string text =
      "\"" + std::string(files::first_chars(one_line(window.title), kTitleChars)) + "\"";
  if (window.minimized) return text + " minimized";
  if (displays.size() > 1 && window.bounds) {
    const desktop::Rect& b = *window.bounds;
    double cx = b.x + b.width * 0.5, cy = b.y + b.height * 0.5;
    for (const DisplayInfo& d : displays) {
      if (d.rect.contains(cx, cy)) return text + fmt::format(" on screen {}", d.number);
    }
  }
  return text;
}

std::string app_line(const std::string& app, const std::vector<desktop::WindowInfo>& windows,
                     const std::vector<DisplayInfo>& displays) {
  std::vector<std::string> markers;
  if (std::any_of(windows.begin(), windows.end(), [](const auto& w) { return w.frontmost; })) {
    markers.push_back("frontmost");
  }
  if (std::all_of(windows.begin(), windows.end(), [](const auto& w) { return w.hidden; })) {
    markers.push_back("hidden");
  }
  std::string line = app;
  if (!markers.empty()) line += " (" + fmt::format("{}", fmt::join(markers, ", ")) + ")";
  line += ": ";
  std::vector<std::string> described;
  for (std::size_t i = 0; i < windows.size() && i < kWindowsPerApp; ++i) {
    described.push_back(window_text(windows[i], displays));
  }
  return line + fmt::format("{}", fmt::join(described, "; "));
}

}  // namespace

std::string normalise_app_name(std::string_view name) {
  static const auto non_alphanumeric = files::Regex::compile(R"([^\p{L}\p{N}]+)");
  return files::to_lower(non_alphanumeric->replace_all(name, ""));
}

json describe_open_windows(ScreenService& screen, desktop::DesktopPort& desktop) {
  std::vector<DisplayInfo> displays = screen.displays().value_or(std::vector<DisplayInfo>{});
  auto listed = desktop.list_windows();
  std::vector<desktop::WindowInfo> windows = listed ? *listed : std::vector<desktop::WindowInfo>{};
  auto target = screen.target_display();
  std::uint64_t in_view = target ? target->number : 1;
  std::map<std::string, std::vector<desktop::WindowInfo>> groups;
  for (auto& window : windows) groups[window.app].push_back(std::move(window));
  json apps = json::array();
  for (const auto& [app, group] : groups) apps.push_back(app_line(app, group, displays));
  json screens = json::array();
  for (const DisplayInfo& d : displays) screens.push_back(d.description);
  return {{"apps", apps}, {"screen_in_view", in_view}, {"screens", screens}};
}

json describe_browser_tabs(desktop::DesktopPort& desktop) {
  auto tabs = desktop.list_tabs();
  if (!tabs) return {{"error", "Could not read browser tabs: " + tabs.error().message()}};
  if (tabs->empty()) return {{"note", "No supported browser is running or no tabs are readable."}};
  json reply = json::object();
  for (std::size_t i = 0; i < tabs->size() && i < kTabs; ++i) {
    const desktop::BrowserTab& tab = (*tabs)[i];
    std::string line = "tab " + tab.id + (tab.active ? " (active in its window)" : "") + ": " +
                       std::string(files::first_chars(tab.title, kTabTitleChars));
    std::string_view url = files::first_chars(tab.url, kTabUrlChars);
    if (!url.empty()) line += " | " + std::string(url);
    json& list = reply[util::ascii_lower(tab.browser) + "_tabs"];
    if (list.is_null()) list = json::array();
    list.push_back(line);
  }
  return reply;
}

json open_app_tool(desktop::DesktopPort& desktop, std::string_view request) {
  std::string wanted = normalise_app_name(request);
  if (wanted.empty()) return {{"error", "Name the app to open."}};
  std::vector<desktop::AppEntry> apps = desktop.installed_apps();
  std::set<std::string> running;
  if (auto windows = desktop.list_windows()) {
    for (const auto& w : *windows) running.insert(normalise_app_name(w.app));
  }
  std::vector<std::pair<desktop::AppEntry, std::string>> candidates;
  for (const auto& app : apps) {
    std::string normal = normalise_app_name(app.name);
    if (normal.find(wanted) != std::string::npos) candidates.push_back({app, normal});
  }
  if (candidates.empty()) {
    return {{"error", fmt::format("No installed app matches \"{}\".", request)}};
  }
  auto only = [&](auto keep) -> const desktop::AppEntry* {
    const desktop::AppEntry* found = nullptr;
    for (const auto& [app, normal] : candidates) {
      if (!keep(normal)) continue;
      if (found != nullptr) return nullptr;
      found = &app;
    }
    return found;
  };
  const desktop::AppEntry* chosen = candidates.size() == 1 ? &candidates.front().first : nullptr;
  if (!chosen) chosen = only([&](const std::string& n) { return n == wanted; });
  if (!chosen) chosen = only([&](const std::string& n) { return running.contains(n); });
  if (!chosen) {
    json names = json::array();
    for (const auto& [app, normal] : candidates) names.push_back(app.name);
    return {{"matches", names},
            {"note", fmt::format("Several installed apps match \"{}\"; nothing was opened. Call "
                                 "open_app again with the full name of the one meant.",
                                 request)}};
  }
  auto launched = desktop.launch_app(*chosen);
  if (!launched) {
    return {{"error", fmt::format("Could not open \"{}\": {}", chosen->name, launched.error().message())}};
  }
  return {{"ok", true}, {"opened", chosen->name}};
}

json open_url_tool(desktop::DesktopPort& desktop, const std::string& url) {
  auto opened = desktop.open_url(url);
  if (!opened) return {{"error", "Could not open " + url + ": " + opened.error().message()}};
  return {{"ok", true}};
}

json switch_tab_tool(desktop::DesktopPort& desktop, const std::string& tab_id) {
  auto switched = desktop.switch_tab(tab_id);
  if (!switched) return {{"error", switched.error().message()}};
  return {{"ok", true}};
}

}  // namespace zanvel::screen
