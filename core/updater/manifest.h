// The signed release manifest ("latest.json" and its detached Ed25519 signature): its records,
// the strict reader, and the label that names a release in messages. Pure functions; safe from
// any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/release/release_version.h"
#include "core/updater/defaulted.h"
#include "core/updater/update_error.h"

namespace zanvel::updater {

using release::Version;

enum class TargetOs { linux, windows };
enum class TargetArch { x86_64, aarch64 };

constexpr auto describe_json(json::Tag<TargetOs>) { return json::choices<TargetOs>("linux", "windows"); }
constexpr auto describe_json(json::Tag<TargetArch>) { return json::choices<TargetArch>("x86_64", "aarch64"); }

std::string_view os_word(TargetOs os);
std::string_view arch_word(TargetArch arch);

struct TargetPlatform {
  TargetOs os = TargetOs::linux;
  TargetArch arch = TargetArch::x86_64;
  friend bool operator==(const TargetPlatform&, const TargetPlatform&) = default;
};

constexpr auto describe_json(json::Tag<TargetPlatform>) {
  return json::record("TargetPlatform", json::field("os", &TargetPlatform::os),
                      json::field("arch", &TargetPlatform::arch));
}

// "windows-x86_64".
std::string platform_text(TargetPlatform platform);

struct ArtifactEntry {
  std::string filename;
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
};

constexpr auto describe_json(json::Tag<ArtifactEntry>) {
  return json::record("ArtifactEntry", json::field("filename", &ArtifactEntry::filename),
                      json::field("url", &ArtifactEntry::url), json::field("sha256", &ArtifactEntry::sha256),
                      json::field("size", &ArtifactEntry::size));
}

struct ReleaseManifest {
  std::string version;
  Defaulted<std::uint64_t> build;
  Defaulted<std::string> commit;
  Defaulted<std::string> shortCommit;
  Defaulted<std::string> publishedAt;
  Defaulted<std::vector<std::string>> notes;
  TargetOs os = TargetOs::linux;
  std::map<std::string, ArtifactEntry> artifacts;
  // RFC 3339 in UTC: the manifest is refused from then on.
  Defaulted<std::string> expires;
  // Grows with every manifest published; one lower than the highest accepted is refused.
  Defaulted<std::uint64_t> sequence;
};

constexpr auto describe_json(json::Tag<ReleaseManifest>) {
  return json::record("ReleaseManifest", json::field("version", &ReleaseManifest::version),
                      json::field("build", &ReleaseManifest::build), json::field("commit", &ReleaseManifest::commit),
                      json::field("shortCommit", &ReleaseManifest::shortCommit),
                      json::field("publishedAt", &ReleaseManifest::publishedAt),
                      json::field("notes", &ReleaseManifest::notes), json::field("os", &ReleaseManifest::os),
                      json::field("artifacts", &ReleaseManifest::artifacts),
                      json::field("expires", &ReleaseManifest::expires),
                      json::field("sequence", &ReleaseManifest::sequence));
}

// A manifest whose signature verified, with its parsed version.
struct VerifiedRelease {
  Version version;
  ReleaseManifest manifest;
  std::chrono::sys_seconds expires;
};

// Verifies `signature` over the exact `manifest` bytes with `release_key`, then reads the
// manifest, refuses another target OS, parses its version and its expiry, and refuses one
// without a sequence. Whether it is still fresh is check_freshness's question.
std::expected<VerifiedRelease, UpdateError> parse_signed_manifest(std::string_view manifest, std::string_view signature,
                                                                  std::string_view release_key, TargetOs expected_os);

// The reader alone: the manifest record or the reader's message with its line and column.
std::expected<ReleaseManifest, std::string> read_manifest(std::string_view manifest);

// "1.4.0 (57)", or "1.4.0" for build 0.
std::string format_release_label(const VerifiedRelease& release);

// The label rule shared by builds and releases.
std::string version_label(std::string_view text, std::uint64_t build);

}  // namespace zanvel::updater
