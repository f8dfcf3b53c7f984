#include "core/plugins/app_pending.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "core/plugins/app_stage.h"
#include "core/plugins/download.h"
#include "core/release/version.h"
#include "core/util/atomic_write.h"
#include "core/util/read_file.h"
#include "core/util/unique_fd.h"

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

constexpr std::string_view kVersionFile = "VERSION";

// What a stage is made of, VERSION first: without it nothing is staged.
constexpr std::array<std::string_view, 5> kStageFiles = {kVersionFile, kStagedPackage, kStagedSignature, kStagedIndex,
                                                         kStagedIndexSignature};

// A file of the stage read once into memory, not through a link; none when it is not there.
std::expected<std::optional<std::string>, PluginError> read_stage_file(const std::filesystem::path& path,
                                                                       std::uint64_t limit) {
  const util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ELOOP) return std::nullopt;
    return std::unexpected(PluginError::io(path, std::error_code(errno, std::generic_category())));
  }
  return app_install::read_package(fd.get(), path, limit);
}

}  // namespace

std::filesystem::path pending_listing_path(const std::filesystem::path& data_folder) {
  return data_folder / "pending" / "zanvel-chat";
}

std::optional<std::string> read_pending_stage(const std::filesystem::path& data_folder) {
  return trimmed_file(pending_listing_path(data_folder) / kVersionFile);
}

std::expected<void, PluginError> write_pending_stage(const std::filesystem::path& stage_folder, const Listing& listing,
                                                     const store::SignedDocument& index,
                                                     const app_install::VerifiedPackage& package) {
  std::error_code error;
  std::filesystem::create_directories(stage_folder, error);
  if (error) return std::unexpected(PluginError::io(stage_folder, error));
  const std::pair<std::string_view, std::string_view> files[] = {{kStagedPackage, package.bytes},
                                                                 {kStagedSignature, package.signature},
                                                                 {kStagedIndex, index.document},
                                                                 {kStagedIndexSignature, index.signature}};
  for (const auto& [name, bytes] : files) {
    if (auto written = write_file(stage_folder / name, bytes); !written) return written;
  }
  return write_version_file(stage_folder, listing.version);
}

void remove_pending_stage(const std::filesystem::path& stage_folder) {
  const util::UniqueFd folder(::open(stage_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    std::error_code error;
    if (std::filesystem::symlink_status(stage_folder, error).type() == std::filesystem::file_type::symlink) {
      ::unlink(stage_folder.c_str());
    }
    return;
  }
  for (const std::string_view name : kStageFiles) {
    const bool removed = ::unlinkat(folder.get(), std::string(name).c_str(), 0) == 0 || errno == ENOENT;
    if (!removed && name == kVersionFile) return;
    report_step(name);
  }
  util::atomic_write::remove_stale_temps(stage_folder);
  ::rmdir(stage_folder.c_str());
  report_step("stage folder");
}

std::expected<Listing, PluginError> read_signed_listing(const std::filesystem::path& stage_folder,
                                                        const std::optional<std::string>& release_key) {
  auto document = read_stage_file(stage_folder / kStagedIndex, download::kIndexLimit);
  if (!document) return std::unexpected(document.error());
  auto signature = read_stage_file(stage_folder / kStagedIndexSignature, download::kSignatureLimit);
  if (!signature) return std::unexpected(signature.error());
  if (!*document || !*signature) return std::unexpected(PluginError::signature_invalid("the stage has no signed store index"));
  auto index = store::verify_index_signature(**document, **signature, release_key);
  if (!index) return std::unexpected(index.error());
  for (Listing& listing : index->index.extensions) {
    if (listing.id == kAgentsAppId) return std::move(listing);
  }
  return std::unexpected(PluginError::signature_invalid("the stage's signed store index does not list zanvel-agents"));
}

std::expected<std::optional<std::string>, PluginError> read_staged_package(
    const std::filesystem::path& stage_folder, const Listing& listing, StorePlatform platform,
    const std::optional<std::string>& release_key) {
  auto package = read_stage_file(stage_folder / kStagedPackage, download::kPackageLimit);
  if (!package) return std::unexpected(package.error());
  auto signature = read_stage_file(stage_folder / kStagedSignature, download::kSignatureLimit);
  if (!signature) return std::unexpected(signature.error());
  if (!*package || !*signature) return std::nullopt;
  report_step("package read");
  const auto chosen = store::download_for_platform(listing, platform);
  if (!chosen) return std::unexpected(chosen.error());
  if (auto checked = download::verify_sha256(**package, chosen->sha256); !checked) return std::unexpected(checked.error());
  if (auto verified = app_install::verify_package(release_key, **package, **signature); !verified) {
    return std::unexpected(verified.error());
  }
  return std::move(*package);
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

}  // namespace zanvel::plugins::app_stage
