#include "setup/data_folder_names.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/util/atomic_write.h"

namespace zanvel::installer {
namespace {

// The entries the modules keep directly in the data folder.
constexpr std::string_view kOwnNames[] = {
    // state files
    "settings.json", "provider.json", "provider.json.bad", "skills.json", "connections.json", "capture.json",
    "account.json", "cloud-sync.json", "face-preferences.json", "vault.key", "proactive.json", "subagents.json",
    "onboarding.json", "mcp-registration.json", "cloud-coding-registration.json", "zanvel-secrets.json",
    "updater-state.json",
    // the log, the tray's icon, the agent bridge's socket
    kLogName, "tray-icon.png", "agent-bridge.sock",
    // databases with their write-ahead files
    "activity.sqlite", "activity.sqlite-wal", "activity.sqlite-shm", "memory.sqlite",
    // folders
    "chats", "memory", "meetings", "lessons", "plugins", "pending", "webview",
};

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool is_own_name(std::string_view name) { return std::ranges::find(kOwnNames, name) != std::end(kOwnNames); }

// "<own name>.bad-YYYYMMDDTHHMMSSZ", optionally "-<n>" after the stamp.
bool is_kept_copy(std::string_view name) {
  const auto at = name.rfind(".bad-");
  if (at == std::string_view::npos || !is_own_name(name.substr(0, at))) return false;
  std::string_view stamp = name.substr(at + 5);
  if (const auto dash = stamp.find('-'); dash != std::string_view::npos) {
    if (!all_digits(stamp.substr(dash + 1))) return false;
    stamp = stamp.substr(0, dash);
  }
  return stamp.size() == 16 && all_digits(stamp.substr(0, 8)) && stamp[8] == 'T' && all_digits(stamp.substr(9, 6)) &&
         stamp[15] == 'Z';
}

}  // namespace

bool is_zanvel_entry(std::string_view name) {
  return is_own_name(name) || is_kept_copy(name) || util::atomic_write::is_temp_name(name);
}

bool is_purge_folder_name(std::string_view name) {
  return name.starts_with(kPurgeFolderPrefix) && all_digits(name.substr(kPurgeFolderPrefix.size()));
}

}  // namespace zanvel::installer
