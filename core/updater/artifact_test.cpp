#include "core/updater/artifact.h"

#include <gtest/gtest.h>

namespace zanvel::updater {
namespace {

const std::string kDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

UpdaterConfig config_for(TargetOs os, std::string_view base = "https://releases.example/") {
  return *UpdaterConfig::make(base, os, TargetArch::x86_64, std::string(32, 'k'));
}

VerifiedRelease release_of(std::string version, std::uint64_t build, ArtifactEntry entry, TargetOs os,
                           std::string key = "x86_64") {
  VerifiedRelease release{*parse_version(version), {}, {}};
  release.manifest.version = version;
  release.manifest.build.value = build;
  release.manifest.os = os;
  release.manifest.commit.value = "c";
  release.manifest.artifacts[key] = std::move(entry);
  return release;
}

ArtifactEntry windows_entry(std::string filename = "ZanvelSetup.exe") {
  return {filename, "https://releases.example/releases/windows/" + filename, kDigest, 100};
}

RunningBuild running(std::string version, std::uint64_t build) { return {*parse_version(version), build, {}}; }

TEST(SelectArtifact, VersionGateComparesVersionsThenBuildNumbers) {
  struct Case {
    const char* version;
    std::uint64_t release_build;
    std::uint64_t running_build;
    const char* error;  // nullptr: chosen
  };
  const Case cases[] = {
      {"0.1.8", 1, 808, nullptr},
      {"0.1.7", 809, 808, nullptr},
      {"0.1.7", 808, 808, "already running 0.1.7 (808) (latest is 0.1.7 (808))"},
      {"0.1.7", 807, 808, "refusing downgrade from 0.1.7 (808) to 0.1.7 (807)"},
      {"0.1.7", 900, 0, "already running 0.1.7 (latest is 0.1.7 (900))"},
      {"0.1.6", 9999, 808, "refusing downgrade from 0.1.7 (808) to 0.1.6 (9999)"},
  };
  for (const Case& c : cases) {
    auto chosen = select_artifact(release_of(c.version, c.release_build, windows_entry(), TargetOs::windows),
                                  running("0.1.7", c.running_build), TargetOs::windows, TargetArch::x86_64,
                                  config_for(TargetOs::windows), kMaxDownloadBytes);
    if (c.error) {
      ASSERT_FALSE(chosen) << c.version << " " << c.release_build;
      EXPECT_EQ(chosen.error().message(), c.error);
    } else {
      ASSERT_TRUE(chosen) << chosen.error().message();
    }
  }
}

TEST(SelectArtifact, EachRuleOfTheEntryRefusesWithItsMessage) {
  struct Case {
    const char* label;
    TargetOs os;
    std::string version;
    ArtifactEntry entry;
    std::string key;
    std::string message;  // empty: chosen
  };
  const std::string linux_name = "zanvel-0.2.0-linux-x86_64.tar.gz";
  const std::string linux_url = "https://releases.example/releases/linux/" + linux_name;
  const std::vector<Case> cases = {
      {"arm only", TargetOs::windows, "0.2.0", windows_entry(), "aarch64",
       "artifact for windows-x86_64 not present in release manifest"},
      {"capital exe", TargetOs::windows, "0.2.0", windows_entry("ZanvelSetup.EXE"), "x86_64",
       "manifest invalid: expected Windows installer 'ZanvelSetup.exe' or 'ZanvelSetup-0.2.0-windows-x86_64.exe', got "
       "'ZanvelSetup.EXE'"},
      {"climbs", TargetOs::windows, "0.2.0", windows_entry("../ZanvelSetup.exe"), "x86_64",
       "manifest invalid: unsafe artifact filename '../ZanvelSetup.exe'"},
      {"two dots", TargetOs::windows, "0.2.0", windows_entry("Zanvel..Setup.exe"), "x86_64",
       "manifest invalid: unsafe artifact filename 'Zanvel..Setup.exe'"},
      {"versioned", TargetOs::windows, "0.2.0", windows_entry("ZanvelSetup-0.2.0-windows-x86_64.exe"), "x86_64", ""},
      {"v kept", TargetOs::windows, "v0.2.0", windows_entry("ZanvelSetup-v0.2.0-windows-x86_64.exe"), "x86_64", ""},
      {"linux", TargetOs::linux, "0.2.0", {linux_name, linux_url, kDigest, 1}, "x86_64", ""},
      {"linux name", TargetOs::linux, "0.2.0", {"zanvel.tar.gz", linux_url, kDigest, 1}, "x86_64",
       "manifest invalid: expected Linux tarball '" + linux_name + "', got 'zanvel.tar.gz'"},
      {"other port", TargetOs::linux, "0.2.0",
       {linux_name, "https://releases.example:8443/releases/linux/" + linux_name, kDigest, 1}, "x86_64",
       "artifact URL 'https://releases.example:8443/releases/linux/" + linux_name +
           "' rejected: origin differs from base URL https://releases.example"},
      {"plain http", TargetOs::linux, "0.2.0", {linux_name, "http://releases.example/" + linux_name, kDigest, 1},
       "x86_64", "artifact URL 'http://releases.example/" + linux_name + "' rejected: must be https (or loopback http)"},
      {"query", TargetOs::linux, "0.2.0", {linux_name, linux_url + "?x=1", kDigest, 1}, "x86_64",
       "artifact URL '" + linux_url + "?x=1' rejected: must be https (or loopback http)"},
      {"path", TargetOs::linux, "0.2.0", {linux_name, "https://releases.example/other.tar.gz", kDigest, 1}, "x86_64",
       "artifact URL 'https://releases.example/other.tar.gz' rejected: path does not end with '/" + linux_name + "'"},
      {"upper digest", TargetOs::linux, "0.2.0", {linux_name, linux_url, " BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD ", 1},
       "x86_64", ""},
      {"63 digits", TargetOs::linux, "0.2.0", {linux_name, linux_url, kDigest.substr(1), 1}, "x86_64",
       "manifest invalid: invalid SHA-256 digest '" + kDigest.substr(1) + "'"},
      {"letter g", TargetOs::linux, "0.2.0", {linux_name, linux_url, "g" + kDigest.substr(1), 1}, "x86_64",
       "manifest invalid: invalid SHA-256 digest 'g" + kDigest.substr(1) + "'"},
      {"size 0", TargetOs::linux, "0.2.0", {linux_name, linux_url, kDigest, 0}, "x86_64",
       "manifest invalid: artifact size must be positive"},
      {"size at limit", TargetOs::linux, "0.2.0", {linux_name, linux_url, kDigest, kMaxDownloadBytes}, "x86_64", ""},
      {"size over", TargetOs::linux, "0.2.0", {linux_name, linux_url, kDigest, kMaxDownloadBytes + 1}, "x86_64",
       "download size 268435457 bytes exceeds limit of 268435456 bytes"},
  };
  for (const Case& c : cases) {
    auto chosen = select_artifact(release_of(c.version, 0, c.entry, c.os, c.key), running("0.1.7", 808), c.os,
                                  TargetArch::x86_64, config_for(c.os), kMaxDownloadBytes);
    if (c.message.empty()) {
      ASSERT_TRUE(chosen) << c.label << ": " << chosen.error().message();
      EXPECT_EQ(chosen->sha256, kDigest) << c.label;
      EXPECT_EQ(chosen->sigUrl.buffer(), std::string(chosen->url.buffer()) + ".sig");
    } else {
      ASSERT_FALSE(chosen) << c.label;
      EXPECT_EQ(chosen.error().message(), c.message) << c.label;
    }
  }
}

TEST(SelectArtifact, LabelsAndNotices) {
  EXPECT_EQ(format_version_label(running("0.1.7", 808)), "0.1.7 (808)");
  EXPECT_EQ(format_version_label(running("0.1.7", 0)), "0.1.7");
  EXPECT_EQ(format_version_label(RunningBuild::current()), "0.1.7 (808)");
  ReleaseCandidate candidate;
  candidate.version = *parse_version("0.1.8");
  candidate.build = 809;
  EXPECT_EQ(update_notice(candidate), "Zanvel 0.1.8 (build 809) is available. [View update](zanvel://updates)");
  candidate.build = 0;
  EXPECT_EQ(update_notice(candidate), "Zanvel 0.1.8 is available. [View update](zanvel://updates)");
  EXPECT_EQ(install_manifest_path("/s"), std::filesystem::path("/s/zanvel/install-manifest.txt"));
}

}  // namespace
}  // namespace zanvel::updater
