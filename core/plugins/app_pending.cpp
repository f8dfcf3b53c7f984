#include "core/plugins/app_pending.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/json/record.h"
#include "core/plugins/app_stage.h"
#include "core/release/version.h"
#include "core/util/atomic_write.h"
#include "core/util/read_file.h"

namespace zanvel::plugins::app_stage {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> trimmed_file(const std::filesystem::path& path) {
  auto text = util::read_file_if_present(path);
  if (!text || !*text) return std::nullopt;
  const auto value = trimmed(**text);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

std::expected<void, PluginError> write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (auto written = util::atomic_write::write_file_atomic(path, bytes); !written) {
    return std::unexpected(PluginError::io(path, written.error().code));
  }
  return {};
}

// The program a process runs: the last name of its first command-line word.
std::string program_name(const std::filesystem::path& process) {
  auto line = util::read_file_if_present(process / "cmdline");
  if (!line || !*line) return {};
  const std::string first = (*line)->substr(0, (*line)->find('\0'));
  return std::filesystem::path(first).filename().string();
}

}  // namespace

std::filesystem::path pending_listing_path(const std::filesystem::path& data_folder) {
  return data_folder / "pending" / "zanvel-chat";
}

std::optional<std::string> read_pending_stage(const std::filesystem::path& data_folder) {
  return trimmed_file(pending_listing_path(data_folder) / "VERSION");
}

std::expected<void, PluginError> write_pending_stage(const std::filesystem::path& stage_folder, const Listing& listing,
                                                     app_install::VerifiedPackage package) {
  std::error_code error;
  std::filesystem::create_directories(stage_folder, error);
  if (error) return std::unexpected(PluginError::io(stage_folder, error));
  const auto package_path = stage_folder / kStagedPackage;
  if (auto moved = util::atomic_write::persist(std::move(package.file), package_path); !moved) {
    return std::unexpected(PluginError::io(package_path, moved.error().error.code));
  }
  if (auto written = write_file(stage_folder / kStagedSignature, package.signature); !written) return written;
  if (auto written = write_file(stage_folder / "listing.json", write_pretty_record(listing)); !written) return written;
  return write_version_file(stage_folder, listing.version);
}

bool staged_version_is_newer(std::string_view installed, std::string_view staged) {
  const auto installed_version = release::parse_version(trimmed(installed));
  const auto staged_version = release::parse_version(trimmed(staged));
  return installed_version && staged_version && *staged_version > *installed_version;
}

bool companion_app_running(const std::filesystem::path& proc) {
  std::error_code error;
  const uid_t self = ::getuid();
  for (const auto& entry : std::filesystem::directory_iterator(proc, error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != self) continue;
    const std::string program = program_name(entry.path());
    if (program == "zanvel-chat" || program == "zanvel-agents-chat") return true;
  }
  return false;
}

Listing companion_app_listing(std::string version) {
  Listing listing;
  listing.id = std::string(kAgentsAppId);
  listing.name = "Zanvel Chat";
  listing.author = "Zanvel";
  listing.version = std::move(version);
  listing.app = "Zanvel Chat.app";
  return listing;
}

std::optional<std::string> installed_app_version(const Listing& listing, StorePlatform platform,
                                                 const InstallEnvironment& environment) {
  if (!listing.app) return std::nullopt;
  const auto found = app_install::find_installed_app(listing, platform, environment);
  if (!found) return std::nullopt;
  std::error_code error;
  const bool is_folder = std::filesystem::symlink_status(*found, error).type() == std::filesystem::file_type::directory;
  const auto folder = is_folder ? *found : found->parent_path();
  if (folder.empty()) return std::nullopt;
  if (auto version = trimmed_file(folder / "VERSION")) return version;
  return listing.version;
}

std::optional<Listing> read_staged_listing(const std::filesystem::path& stage_folder) {
  auto text = util::read_file_if_present(stage_folder / "listing.json");
  if (!text || !*text) return std::nullopt;
  auto listing = json::read_record<Listing>(**text);
  if (!listing) return std::nullopt;
  return std::move(*listing);
}

}  // namespace zanvel::plugins::app_stage
