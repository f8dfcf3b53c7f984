#include "core/plugins/app_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/plugins/app_stage.h"
#include "core/plugins/download.h"
#include "core/plugins/library_path.h"
#include "core/release/signature.h"
#include "core/util/atomic_write.h"
#include "core/util/held_scratch_folder.h"
#include "core/util/read_file.h"

namespace zanvel::plugins::app_install {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

bool is_plain_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

std::vector<std::string> executable_names(const Listing& listing) {
  if (listing.id == kAgentsAppId) return {"zanvel-chat", "zanvel-agents-chat"};
  return {listing.id};
}

// A Name value on one line.
std::string single_line(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
  return out;
}

std::string new_entry(const Listing& listing, const std::filesystem::path& program) {
  return fmt::format(
      "[Desktop Entry]\nType=Application\nName={}\nExec={}\nMimeType=x-scheme-handler/zanvel-chat;\nTerminal=false\n"
      "Categories=Development;\nStartupWMClass={}\n",
      single_line(listing.name), desktop_exec(program), kCompanionWindowClass);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The download streams to a temporary file in `folder`, then is read once into memory, where its
// digest is checked again: what the file holds by then is what counts.
boost::asio::awaitable<std::expected<std::string, PluginError>> fetch_package_bytes(const http::Client& http,
                                                                                   const PlatformDownload& chosen,
                                                                                   std::filesystem::path folder) {
  auto file = co_await download::fetch_verified(http, chosen.url, chosen.sha256, download::kPackageLimit,
                                                std::move(folder));
  if (!file) co_return std::unexpected(file.error());
  auto bytes = read_package(file->fd(), file->path(), download::kPackageLimit);
  if (!bytes) co_return std::unexpected(bytes.error());
  if (auto checked = download::verify_sha256(*bytes, chosen.sha256); !checked) co_return std::unexpected(checked.error());
  co_return std::move(*bytes);
}

}  // namespace

std::optional<std::filesystem::path> install_location(const Listing& listing, StorePlatform platform,
                                                      const InstallEnvironment& environment) {
  switch (platform_family(platform)) {
    case PlatformFamily::Macos:
      if (!listing.app) return std::nullopt;
      return std::filesystem::path("/Applications") / *listing.app;
    case PlatformFamily::Linux:
      if (!environment.home) return std::nullopt;
      return *environment.home / ".local" / "lib" / listing.id;
    case PlatformFamily::Windows: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_installed_app(const Listing& listing, StorePlatform platform,
                                                        const InstallEnvironment& environment) {
  const auto location = install_location(listing, platform, environment);
  if (!location) return std::nullopt;
  if (platform_family(platform) == PlatformFamily::Macos) {
    std::error_code error;
    if (std::filesystem::symlink_status(*location, error).type() == std::filesystem::file_type::not_found) {
      return std::nullopt;
    }
    return location;
  }
  for (const auto& name : executable_names(listing)) {
    if (is_plain_file(*location / name)) return *location / name;
  }
  return std::nullopt;
}

std::expected<std::string, PluginError> read_package(int package_fd, const std::filesystem::path& shown,
                                                     std::uint64_t limit) {
  std::string bytes;
  struct stat info {};
  if (::fstat(package_fd, &info) == 0 && info.st_size > 0) {
    bytes.reserve(std::min(static_cast<std::uint64_t>(info.st_size), limit));
  }
  std::array<char, 64 * 1024> chunk{};
  for (;;) {
    const ssize_t got = ::pread(package_fd, chunk.data(), chunk.size(), static_cast<off_t>(bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(PluginError::io(shown, last_error()));
    if (got == 0) return bytes;
    if (static_cast<std::uint64_t>(got) > limit - bytes.size()) {
      return std::unexpected(PluginError::io(shown, std::make_error_code(std::errc::file_too_large)));
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

std::expected<void, PluginError> verify_package(const std::optional<std::string>& release_key, std::string_view package,
                                                std::string_view signature) {
  if (!release_key) return std::unexpected(PluginError::signature_invalid("embedded release public key is missing"));
  if (auto verified = release::verify_ed25519(*release_key, package, signature); !verified) {
    return std::unexpected(PluginError::signature_invalid("artifact Ed25519 signature invalid: " + verified.error()));
  }
  return {};
}

boost::asio::awaitable<std::expected<VerifiedPackage, PluginError>> fetch_app_package(const AppInstallContext& context,
                                                                                      const Listing& listing,
                                                                                      std::filesystem::path folder) {
  if (auto checked = is_safe_name(listing.id); !checked) co_return std::unexpected(checked.error());
  if (auto checked = is_safe_name(listing.version); !checked) co_return std::unexpected(checked.error());
  auto chosen = store::download_for_platform(listing, context.platform);
  if (!chosen) co_return std::unexpected(chosen.error());
  auto bytes = co_await fetch_package_bytes(*context.http, *chosen, std::move(folder));
  if (!bytes) co_return std::unexpected(bytes.error());
  const std::string signature_url = chosen->sig_url.value_or(chosen->url + ".sig");
  auto signature = co_await download::fetch(*context.http, signature_url, download::kSignatureLimit);
  if (!signature) co_return std::unexpected(signature.error());
  if (auto verified = verify_package(context.release_key, *bytes, *signature); !verified) {
    co_return std::unexpected(verified.error());
  }
  co_return VerifiedPackage{std::move(*bytes), std::move(*signature)};
}

std::expected<void, PluginError> install_from_package(const AppInstallContext& context, const Listing& listing,
                                                      std::string_view package) {
  if (auto checked = is_safe_name(listing.id); !checked) return std::unexpected(checked.error());
  if (auto checked = is_safe_name(listing.version); !checked) return std::unexpected(checked.error());
  const auto location = install_location(listing, context.platform, context.environment);
  if (!location) return std::unexpected(PluginError::app_install_failed(listing.id, "HOME is not set"));
  const auto parent = location->parent_path();
  if (parent.empty()) return std::unexpected(PluginError::app_install_failed(listing.id, "install path has no parent"));
  app_stage::remove_install_leftovers(parent);
  auto unpacked = app_stage::extract_package(listing, package, parent);
  if (!unpacked) return std::unexpected(unpacked.error());
  if (auto swapped = app_stage::swap_into_place(unpacked->app_root, *location); !swapped) {
    return std::unexpected(swapped.error());
  }
  write_desktop_entry(listing, *location, launcher_name(listing), context.environment.home);
  return {};
}

boost::asio::awaitable<std::expected<void, PluginError>> install_app(const AppInstallContext& context,
                                                                     const Listing& listing) {
  if (auto checked = is_safe_name(listing.id); !checked) co_return std::unexpected(checked.error());
  if (auto checked = is_safe_name(listing.version); !checked) co_return std::unexpected(checked.error());
  if (platform_family(context.platform) != PlatformFamily::Linux) {
    co_return std::unexpected(PluginError::unsupported_platform(listing.id, std::string(platform_key(context.platform))));
  }
  const auto location = install_location(listing, context.platform, context.environment);
  if (!location) co_return std::unexpected(PluginError::app_install_failed(listing.id, "HOME is not set"));
  // The download lands on the install location's file system, in a folder of its own.
  const auto parent = location->parent_path();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) co_return std::unexpected(PluginError::io(parent, error));
  auto download_folder = util::HeldScratchFolder::create(parent, app_stage::kWorkPrefix);
  if (!download_folder) co_return std::unexpected(PluginError::io(parent, download_folder.error().code));
  auto package = co_await fetch_app_package(context, listing, download_folder->path());
  if (!package) co_return std::unexpected(package.error());
  co_return install_from_package(context, listing, package->bytes);
}

std::string launcher_name(const Listing& listing) {
  return listing.id == kAgentsAppId ? std::string("zanvel-chat") : listing.id;
}

std::string quoted_program(const std::filesystem::path& program) {
  std::string quoted = "\"";
  for (char c : program.string()) {
    switch (c) {
      case '"':
      case '`':
      case '$': quoted += "\\\\"; quoted.push_back(c); break;
      case '\\': quoted += "\\\\\\\\"; break;
      case '%': quoted += "%%"; break;
      case '\n':
      case '\r':
      case '\t': quoted.push_back(' '); break;
      default: quoted.push_back(c);
    }
  }
  return quoted + "\"";
}

std::string desktop_exec(const std::filesystem::path& program) { return quoted_program(program) + " %u"; }

void write_desktop_entry(const Listing& listing, const std::filesystem::path& app_folder,
                         const std::string& launcher, const std::optional<std::filesystem::path>& home) {
  if (!home || !is_safe_name(launcher)) return;
  const auto folder = *home / ".local" / "share" / "applications";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return;
  const auto program = app_folder / launcher;
  const auto entry = folder / (launcher + ".desktop");
  std::string text;
  if (auto existing = util::read_file_if_present(entry); existing && *existing) {
    text = replace_all(std::move(**existing), "Exec=" + launcher, "Exec=" + quoted_program(program));
  } else {
    text = new_entry(listing, program);
  }
  (void)util::atomic_write::write_file_atomic(entry, text);
  ::chmod(entry.c_str(), 0644);
}

}  // namespace zanvel::plugins::app_install
