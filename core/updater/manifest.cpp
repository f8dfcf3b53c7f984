#include "core/updater/manifest.h"

#include <fmt/format.h>

#include "core/release/signature.h"
#include "core/util/utc_time.h"

namespace zanvel::updater {

std::string_view os_word(TargetOs os) { return os == TargetOs::linux ? "linux" : "windows"; }
std::string_view arch_word(TargetArch arch) { return arch == TargetArch::x86_64 ? "x86_64" : "aarch64"; }

std::string platform_text(TargetPlatform platform) {
  return fmt::format("{}-{}", os_word(platform.os), arch_word(platform.arch));
}

std::expected<ReleaseManifest, std::string> read_manifest(std::string_view manifest) {
  auto read = json::read_record<ReleaseManifest>(manifest);
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

std::expected<VerifiedRelease, UpdateError> parse_signed_manifest(std::string_view manifest, std::string_view signature,
                                                                  std::string_view release_key, TargetOs expected_os) {
  if (auto verified = release::verify_ed25519(release_key, manifest, signature); !verified) {
    return std::unexpected(UpdateError::invalid_manifest_signature(verified.error()));
  }
  auto read = read_manifest(manifest);
  if (!read) return std::unexpected(UpdateError::invalid_manifest("JSON parse failed: " + read.error()));
  if (read->os != expected_os) {
    return std::unexpected(UpdateError::invalid_manifest(fmt::format(
        "manifest target OS '{}' does not match expected '{}'", os_word(read->os), os_word(expected_os))));
  }
  auto version = release::parse_release_version(read->version);
  if (!version) return std::unexpected(UpdateError::invalid_version(version.error()));
  const auto expires = util::parse_utc_time(read->expires.value);
  if (!expires) {
    return std::unexpected(UpdateError::invalid_manifest(
        fmt::format("\"expires\" is not an RFC 3339 UTC time: '{}'", read->expires.value)));
  }
  if (read->sequence.value == 0) return std::unexpected(UpdateError::invalid_manifest("the manifest has no \"sequence\""));
  return VerifiedRelease{std::move(*version), std::move(*read), *expires};
}

std::string version_label(std::string_view text, std::uint64_t build) {
  if (build == 0) return std::string(text);
  return fmt::format("{} ({})", text, build);
}

std::string format_release_label(const VerifiedRelease& release) {
  return version_label(release.version.text, release.manifest.build.value);
}

}  // namespace zanvel::updater
