#include "core/plugins/store_records.h"

#include <array>

namespace zanvel::plugins {
namespace {

constexpr std::array<std::string_view, 6> kPlatformKeys = {"macos-arm64",  "macos-x86_64",   "linux-x86_64",
                                                           "linux-arm64", "windows-x86_64", "windows-arm64"};

PluginError unsupported(const Listing& listing, StorePlatform platform) {
  return PluginError::unsupported_platform(listing.id, std::string(platform_key(platform)));
}

}  // namespace

std::string_view platform_key(StorePlatform platform) { return kPlatformKeys[static_cast<std::size_t>(platform)]; }

std::optional<StorePlatform> platform_from_key(std::string_view key) {
  for (std::size_t i = 0; i < kPlatformKeys.size(); ++i) {
    if (kPlatformKeys[i] == key) return static_cast<StorePlatform>(i);
  }
  return std::nullopt;
}

PlatformFamily platform_family(StorePlatform platform) {
  switch (platform) {
    case StorePlatform::MacosArm64:
    case StorePlatform::MacosX86_64: return PlatformFamily::Macos;
    case StorePlatform::LinuxX86_64:
    case StorePlatform::LinuxArm64: return PlatformFamily::Linux;
    case StorePlatform::WindowsX86_64:
    case StorePlatform::WindowsArm64: return PlatformFamily::Windows;
  }
  return PlatformFamily::Linux;
}

StorePlatform running_platform() {
#if defined(__aarch64__)
  return StorePlatform::LinuxArm64;
#else
  return StorePlatform::LinuxX86_64;
#endif
}

}  // namespace zanvel::plugins

namespace zanvel::plugins::store {

std::expected<PlatformDownload, PluginError> download_for_platform(const Listing& listing, StorePlatform platform) {
  if (listing.downloads) {
    const auto it = listing.downloads->find(std::string(platform_key(platform)));
    if (it == listing.downloads->end()) return std::unexpected(unsupported(listing, platform));
    return it->second;
  }
  if (platform_family(platform) == PlatformFamily::Macos && !listing.url.empty() && !listing.sha256.empty()) {
    return PlatformDownload{listing.url, listing.sha256, std::nullopt};
  }
  return std::unexpected(unsupported(listing, platform));
}

std::expected<std::optional<PlatformDownload>, PluginError> plugin_download_for_platform(const Listing& listing,
                                                                                         StorePlatform platform) {
  if (listing.plugin_downloads) {
    const auto it = listing.plugin_downloads->find(std::string(platform_key(platform)));
    if (it == listing.plugin_downloads->end()) return std::unexpected(unsupported(listing, platform));
    return it->second;
  }
  if (!listing.plugin) return std::nullopt;
  if (platform_family(platform) == PlatformFamily::Macos) {
    return PlatformDownload{*listing.plugin, listing.plugin_sha256.value_or(""), std::nullopt};
  }
  return std::unexpected(unsupported(listing, platform));
}

}  // namespace zanvel::plugins::store
