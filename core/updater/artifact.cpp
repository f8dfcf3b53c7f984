#include "core/updater/artifact.h"

#include <fmt/format.h>

#include "core/release/version.h"
#include "core/util/text.h"

namespace zanvel::updater {
namespace {

std::uint16_t effective_port(const boost::urls::url_view& url) {
  if (url.has_port()) return url.port_number();
  return url.scheme() == "https" ? 443 : 80;
}

bool same_origin(const boost::urls::url_view& a, const boost::urls::url_view& b) {
  return a.scheme() == b.scheme() && util::ascii_lower(a.encoded_host()) == util::ascii_lower(b.encoded_host()) &&
         effective_port(a) == effective_port(b);
}

std::expected<void, UpdateError> check_filename(const std::string& filename, const Version& version, TargetOs os,
                                                TargetArch arch) {
  if (filename.find('/') != std::string::npos || filename.find('\\') != std::string::npos ||
      filename.find("..") != std::string::npos) {
    return std::unexpected(UpdateError::invalid_manifest(fmt::format("unsafe artifact filename '{}'", filename)));
  }
  if (os == TargetOs::windows) {
    const std::string versioned = fmt::format("ZanvelSetup-{}-windows-{}.exe", version.text, arch_word(arch));
    if (filename == "ZanvelSetup.exe" || filename == versioned) return {};
    return std::unexpected(UpdateError::invalid_manifest(
        fmt::format("expected Windows installer 'ZanvelSetup.exe' or '{}', got '{}'", versioned, filename)));
  }
  const std::string tarball = fmt::format("zanvel-{}-linux-{}.tar.gz", version.text, arch_word(arch));
  if (filename == tarball) return {};
  return std::unexpected(
      UpdateError::invalid_manifest(fmt::format("expected Linux tarball '{}', got '{}'", tarball, filename)));
}

std::expected<boost::urls::url, UpdateError> check_url(const ArtifactEntry& entry, const UpdaterConfig& config) {
  auto url = parse_release_url(entry.url);
  if (!url) return std::unexpected(UpdateError::rejected_artifact_url(entry.url, "must be https (or loopback http)"));
  if (!same_origin(*url, config.base_url)) {
    return std::unexpected(UpdateError::rejected_artifact_url(
        entry.url, fmt::format("origin differs from base URL {}", origin_text(config.base_url))));
  }
  const std::string ending = "/" + entry.filename;
  if (!std::string_view(url->encoded_path()).ends_with(ending)) {
    return std::unexpected(
        UpdateError::rejected_artifact_url(entry.url, fmt::format("path does not end with '{}'", ending)));
  }
  return url;
}

std::expected<std::string, UpdateError> check_digest(const std::string& digest) {
  const std::string lower = util::ascii_lower(util::trim_whitespace(digest));
  bool hex = lower.size() == 64;
  for (char c : lower) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!hex) return std::unexpected(UpdateError::invalid_manifest(fmt::format("invalid SHA-256 digest '{}'", digest)));
  return lower;
}

}  // namespace

RunningBuild RunningBuild::current() {
  return RunningBuild{*release::parse_release_version(release::kVersionText), kBuildNumber, {}};
}

std::expected<Version, UpdateError> parse_version(std::string_view text) {
  auto parsed = release::parse_release_version(text);
  if (!parsed) return std::unexpected(UpdateError::invalid_version(parsed.error()));
  return std::move(*parsed);
}

std::string format_version_label(const RunningBuild& running) { return version_label(running.version.text, running.build); }

std::strong_ordering release_order(const VerifiedRelease& release, const RunningBuild& running) {
  if (auto order = compare_versions(release.version, running.version); order != 0) return order;
  if (running.build == 0) return std::strong_ordering::equal;
  return release.manifest.build.value <=> running.build;
}

std::expected<ReleaseCandidate, UpdateError> select_artifact(VerifiedRelease release, const RunningBuild& running,
                                                             TargetOs os, TargetArch arch,
                                                             const UpdaterConfig& config,
                                                             std::uint64_t max_download_bytes) {
  const auto order = release_order(release, running);
  if (order == std::strong_ordering::less) {
    return std::unexpected(UpdateError::downgrade_refused(format_version_label(running), format_release_label(release)));
  }
  if (order == std::strong_ordering::equal) {
    return std::unexpected(UpdateError::already_up_to_date(format_version_label(running), format_release_label(release)));
  }
  const TargetPlatform platform{os, arch};
  auto found = release.manifest.artifacts.find(std::string(arch_word(arch)));
  if (found == release.manifest.artifacts.end()) {
    return std::unexpected(UpdateError::missing_artifact(platform_text(platform)));
  }
  ArtifactEntry& entry = found->second;
  if (auto named = check_filename(entry.filename, release.version, os, arch); !named) {
    return std::unexpected(named.error());
  }
  auto url = check_url(entry, config);
  if (!url) return std::unexpected(url.error());
  const std::string sig_text = std::string(url->buffer()) + ".sig";
  auto sig_url = parse_release_url(sig_text);
  if (!sig_url) return std::unexpected(UpdateError::invalid_url(sig_text));
  auto digest = check_digest(entry.sha256);
  if (!digest) return std::unexpected(digest.error());
  if (entry.size == 0) return std::unexpected(UpdateError::invalid_manifest("artifact size must be positive"));
  if (entry.size > max_download_bytes) {
    return std::unexpected(UpdateError::oversized_download(entry.size, max_download_bytes));
  }
  return ReleaseCandidate{
      .version = std::move(release.version),
      .build = release.manifest.build.value,
      .commit = std::move(release.manifest.commit.value),
      .notes = std::move(release.manifest.notes.value),
      .platform = platform,
      .filename = std::move(entry.filename),
      .url = std::move(*url),
      .sigUrl = std::move(*sig_url),
      .sha256 = std::move(*digest),
      .size = entry.size,
  };
}

std::string update_notice(const ReleaseCandidate& candidate) {
  if (candidate.build != 0) {
    return fmt::format("Zanvel {} (build {}) is available. [View update](zanvel://updates)", candidate.version.text,
                       candidate.build);
  }
  return fmt::format("Zanvel {} is available. [View update](zanvel://updates)", candidate.version.text);
}

std::filesystem::path install_manifest_path(const std::filesystem::path& folder) {
  return folder / "zanvel" / "install-manifest.txt";
}

}  // namespace zanvel::updater
