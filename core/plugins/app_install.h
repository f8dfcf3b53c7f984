// Installing the companion chat app from the store: on Linux a gzip tar package, checked against
// the listing's digest and the release key's Ed25519 signature, unpacked into
// ~/.local/lib/<id> with a launcher entry. Other systems are refused. Downloads run on the
// caller's executor; the file steps block the calling thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.h"
#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"

namespace zanvel::plugins {

// Where the companion app's installs look: the user's home folder, when known.
struct InstallEnvironment {
  std::optional<std::filesystem::path> home;
};

}  // namespace zanvel::plugins

namespace zanvel::plugins::app_install {

// The window class the companion app registers its windows under.
inline constexpr std::string_view kCompanionWindowClass = "zanvel-chat";

struct AppInstallContext {
  const http::Client* http = nullptr;
  InstallEnvironment environment;
  std::optional<std::string> release_key;
  StorePlatform platform = StorePlatform::LinuxX86_64;
};

// A package read once into memory and verified there, with its detached signature.
struct VerifiedPackage {
  std::string bytes;
  std::string signature;
};

// Linux: ~/.local/lib/<id>; macOS: /Applications/<app>; none elsewhere or without a home.
std::optional<std::filesystem::path> install_location(const Listing& listing, StorePlatform platform,
                                                      const InstallEnvironment& environment);

// The installed app's executable, or none.
std::optional<std::filesystem::path> find_installed_app(const Listing& listing, StorePlatform platform,
                                                        const InstallEnvironment& environment);

// The whole file open at `package_fd` (`shown` in errors), read from its start into memory of our
// own, so that later changes to the file cannot reach what is checked and unpacked; a file above
// `limit` bytes is refused.
std::expected<std::string, PluginError> read_package(int package_fd, const std::filesystem::path& shown,
                                                     std::uint64_t limit);

// Checks the signature over the whole package.
std::expected<void, PluginError> verify_package(const std::optional<std::string>& release_key, std::string_view package,
                                                std::string_view signature);

// Downloads the package for the context's platform into a temporary file in `folder`, checks its
// digest as it arrives, reads it into memory, then fetches its signature and verifies it there.
boost::asio::awaitable<std::expected<VerifiedPackage, PluginError>> fetch_app_package(const AppInstallContext& context,
                                                                                      const Listing& listing,
                                                                                      std::filesystem::path folder);

// Unpacks the verified package bytes beside the install location and moves them there in one
// step, with its launcher entry; first clears what interrupted installs left there. The
// listing's id and version pass is_safe_name before any path is formed.
std::expected<void, PluginError> install_from_package(const AppInstallContext& context, const Listing& listing,
                                                      std::string_view package);

// The whole install: identifier checks, then by the platform's family.
boost::asio::awaitable<std::expected<void, PluginError>> install_app(const AppInstallContext& context,
                                                                     const Listing& listing);

// The launcher name of a listing: "zanvel-chat" for the companion app, else its id.
std::string launcher_name(const Listing& listing);

// Writes ~/.local/share/applications/<launcher>.desktop for the app in `app_folder`; best effort.
void write_desktop_entry(const Listing& listing, const std::filesystem::path& app_folder,
                         const std::string& launcher, const std::optional<std::filesystem::path>& home);

// `program` quoted and escaped as one argument of a desktop entry's Exec value.
std::string quoted_program(const std::filesystem::path& program);
// The Exec value that runs `program` with the "%u" field.
std::string desktop_exec(const std::filesystem::path& program);

}  // namespace zanvel::plugins::app_install
