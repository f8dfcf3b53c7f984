#include <system_error>

#include "core/files/unicode_text.h"
#include "core/home/home.h"
#include "core/settings/settings_store.h"
#include "core/subagents/desk.h"
#include "core/subagents/process_runner.h"
#include "core/subagents/registry.h"
#include "core/util/utf8.h"

namespace zanvel::subagents {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kServerEntry = "apps/server/dist/bin.mjs";
constexpr std::string_view kLaunchScript = "apps/desktop/scripts/start-electron.mjs";

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The server entry is a file, or the archive that holds it is.
bool entry_present(const fs::path& entry) {
  if (is_file(entry)) return true;
  for (fs::path at = entry; at.has_relative_path(); at = at.parent_path()) {
    if (at.extension() == ".asar") return is_file(at);
    if (at.parent_path() == at) break;
  }
  return false;
}

std::string path_text(const fs::path& path) { return util::utf8_lossy(path.native()); }

std::string setting_text(const settings::SettingsStore* settings, std::string_view key, std::string_view fallback) {
  if (settings) {
    if (auto value = settings->get_string(key)) return *value;
  }
  return std::string(fallback);
}

}  // namespace

namespace desk_process {

std::vector<DeskInstall> install_candidates(const fs::path& home) {
  const fs::path folder = home / ".local" / "lib" / "zanvel-agents";
  std::vector<DeskInstall> candidates;
  for (const char* program : {"zanvel-chat", "zanvel-agents-chat"}) {
    for (const char* archive : {"server.asar", "app.asar"}) {
      candidates.push_back({folder / program, folder / "resources" / archive / kServerEntry, true});
    }
  }
  return candidates;
}

std::optional<DeskInstall> locate_app_under(const fs::path& home) {
  for (auto& candidate : install_candidates(home)) {
    if (is_file(candidate.exe) && entry_present(candidate.server_entry)) return candidate;
  }
  return std::nullopt;
}

std::optional<DeskInstall> locate_app() {
  auto home = home::user_home_dir();
  if (!home) return std::nullopt;
  return locate_app_under(*home);
}

}  // namespace desk_process

namespace desk {

fs::path expand_home(std::string_view text) {
  std::string_view trimmed = files::trim_unicode(text);
  if (trimmed.empty()) return {};
  if (trimmed == "~" || trimmed.starts_with("~/") || trimmed.starts_with("~\\")) {
    if (auto home = home::user_home_dir()) {
      return trimmed.size() == 1 ? *home : *home / fs::path(trimmed.substr(2));
    }
  }
  return fs::path(trimmed);
}

std::optional<ZanvelAgents> resolve(const settings::SettingsStore* settings) {
  const fs::path desk_home = expand_home(setting_text(settings, "deskHome", "~/.zanvel-agents"));
  ZanvelAgents desk;
  desk.env["ZANVEL_CHAT_HOME"] = path_text(desk_home);
  if (auto install = desk_process::locate_app()) {
    if (install->run_as_node) desk.env.emplace("ELECTRON_RUN_AS_NODE", "1");
    desk.command = {path_text(install->exe), path_text(install->server_entry)};
    desk.launch = {path_text(install->exe)};
  } else {
    const fs::path checkout = expand_home(setting_text(settings, "deskPath", "~/projects/zanvel-chat"));
    const fs::path server = checkout / kServerEntry;
    if (!is_file(server)) return std::nullopt;
    desk.command = {"node", path_text(server)};
    desk.launch = {"node", path_text(checkout / kLaunchScript)};
  }
  desk.runner = std::make_shared<ProcessCommandRunner>();
  return desk;
}

std::optional<ZanvelAgents> locate(Subagents& registry) {
  {
    auto state = registry.lock();
    if (state->desk_override) return state->desk_override;
  }
  return resolve(registry.settings().get());
}

}  // namespace desk
}  // namespace zanvel::subagents
