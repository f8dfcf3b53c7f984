#include "core/updater/selftest.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "core/runtime/runtime.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/check.h"
#include "core/updater/download.h"
#include "core/updater/linux_install.h"
#include "core/updater/selftest_mock.h"
#include "core/updater/signer_check.h"
#include "core/util/read_file.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// sides of a case's frame into the driver.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::updater::selftest {
namespace {

namespace fs = std::filesystem;
using selftest_mock::MockRoute;
using selftest_mock::RouteTable;
using selftest_mock::TamperStep;

const std::string kPayload = "#!/bin/sh\necho zanvel-0.2.0-updated\n";
const std::string kSentinel = "#!/bin/sh\necho zanvel-sentinel-0.1.0\n";

struct CaseResult {
  std::string detail;
  std::string name;
  bool passed = false;
};

struct RefusalCase {
  std::optional<std::uint64_t> max_download;
  std::string name;
  std::string current_version;
  std::uint64_t current_build = 0;
  std::string release_version;
  std::uint64_t release_build = 0;
  std::string payload;
  bool wrong_manifest_key = false;
  bool wrong_artifact_key = false;
  UpdateErrorKind expected = UpdateErrorKind::InvalidManifestSignature;
  TamperStep tamper;
};

struct Keys {
  Ed25519KeyPair trusted;
  Ed25519KeyPair other;
};

// A scratch home removed when the case ends.
class CaseHome {
 public:
  explicit CaseHome(fs::path path) : path_(std::move(path)) {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    fs::create_directories(path_, ignored);
  }
  ~CaseHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  LinuxInstallPaths install_paths() const {
    return {path_ / ".local/bin", path_ / ".local/share", path_ / ".config", path_ / ".local/state", StartAtLogin::On};
  }
  // The sentinel program that a refused release must leave in place.
  void plant_sentinel() const {
    std::error_code ignored;
    fs::create_directories(path_ / ".local/bin", ignored);
    std::ofstream(path_ / ".local/bin/zanvel", std::ios::binary | std::ios::trunc) << kSentinel;
  }
  bool sentinel_intact() const {
    auto text = util::read_whole_file(path_ / ".local/bin/zanvel");
    return text && *text == kSentinel;
  }

 private:
  fs::path path_;
};

RunningBuild current_build(const std::string& version, std::uint64_t build) {
  return RunningBuild{*parse_version(version), build, "aaaa111"};
}

std::string release_root(const std::string& version) { return "zanvel-" + version + "-linux-x86_64"; }

std::expected<selftest_mock::MockServer, UpdateError> serve_release(runtime::Runtime& runtime, TargetOs os,
                                                                    const std::string& version, std::uint64_t build,
                                                                    std::string artifact, const Ed25519KeyPair& manifest_key,
                                                                    const Ed25519KeyPair& artifact_key,
                                                                    const TamperStep& tamper = {}) {
  selftest_mock::ReleaseInput input{os, TargetArch::x86_64, version, build, std::move(artifact), &manifest_key,
                                    &artifact_key, {}};
  return selftest_mock::start_release_server(runtime.executor(), input, tamper);
}

std::expected<UpdaterClient, UpdateError> client_for(runtime::Runtime& runtime, const selftest_mock::MockServer& server,
                                                     TargetOs os, const Keys& keys,
                                                     std::optional<std::uint64_t> max_download = std::nullopt) {
  auto config = UpdaterConfig::make(server.base_url().buffer(), os, TargetArch::x86_64, keys.trusted.public_key());
  if (!config) return std::unexpected(config.error());
  if (max_download) config->max_download_bytes = *max_download;
  return UpdaterClient::make(std::move(*config), runtime.executor());
}

// Check, download, stage and read the stage back.
boost::asio::awaitable<std::expected<StagedRelease, UpdateError>> fetch_and_stage(const UpdaterClient& client,
                                                                                  RunningBuild running,
                                                                                  const fs::path& home,
                                                                                  DownloadProgress progress = {}) {
  auto candidate = co_await latest_release(client, running);
  if (!candidate) co_return std::unexpected(candidate.error());
  const fs::path folder = staging_folder(home);
  auto downloaded = co_await download_artifact(client, std::move(*candidate), folder, std::move(progress));
  if (!downloaded) co_return std::unexpected(downloaded.error());
  if (auto written = write_staged_metadata(folder, downloaded->candidate); !written) {
    co_return std::unexpected(written.error());
  }
  auto staged = load_staged_release(folder, running);
  if (!staged) co_return std::unexpected(UpdateError::invalid_manifest("the staged release did not read back"));
  co_return std::move(*staged);
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

boost::asio::awaitable<CaseResult> valid_update(runtime::Runtime& runtime, const Keys& keys, const fs::path& scratch) {
  CaseResult result{"", "valid update installs into scratch home", false};
  CaseHome home(scratch / "valid");
  home.plant_sentinel();
  auto archive = build_linux_archive(release_root("0.2.0"), kPayload);
  if (!archive) co_return CaseResult{archive.error().message(), result.name, false};
  auto server = serve_release(runtime, TargetOs::linux, "0.2.0", 200, *archive, keys.trusted, keys.trusted);
  if (!server) co_return CaseResult{"mock server failed", result.name, false};
  auto client = client_for(runtime, *server, TargetOs::linux, keys);
  if (!client) co_return CaseResult{client.error().message(), result.name, false};
  std::uint64_t progress_events = 0;
  auto count_progress = [&progress_events](std::uint64_t, std::uint64_t) {
    if (progress_events < std::numeric_limits<std::uint64_t>::max()) ++progress_events;
  };
  auto staged = co_await fetch_and_stage(*client, current_build("0.1.0", 100), home.path(), count_progress);
  if (!staged) co_return CaseResult{staged.error().debug(), result.name, false};
  auto archive_bytes = util::read_whole_file(staged->path);
  if (!archive_bytes) co_return CaseResult{archive_bytes.error().message, result.name, false};
  auto report = install_linux_release(*staged, *archive_bytes, home.install_paths());
  if (!report) co_return CaseResult{report.error().debug(), result.name, false};
  auto installed = util::read_whole_file(report->bin_path);
  if (!installed || *installed != kPayload || mode_of(report->bin_path) != 0755) {
    co_return CaseResult{"installed program differs from the payload", result.name, false};
  }
  if (report->installed_files.size() != 8) {
    co_return CaseResult{fmt::format("{} files installed, expected 8", report->installed_files.size()), result.name, false};
  }
  if (progress_events == 0) co_return CaseResult{"the download reported no progress", result.name, false};
  co_return CaseResult{fmt::format("installed {} to {} ({} files, {} progress events)", report->version,
                                   report->bin_path.string(), report->installed_files.size(), progress_events),
                       result.name, true};
}

boost::asio::awaitable<CaseResult> linux_rollback(runtime::Runtime& runtime, const Keys& keys, const fs::path& scratch) {
  const std::string name = "atomic Linux rollback restores prior install on failure";
  CaseHome home(scratch / "rollback");
  auto archive = build_linux_archive(release_root("0.2.0"), kPayload);
  if (!archive) co_return CaseResult{archive.error().message(), name, false};
  auto server = serve_release(runtime, TargetOs::linux, "0.2.0", 200, *archive, keys.trusted, keys.trusted);
  if (!server) co_return CaseResult{"mock server failed", name, false};
  auto client = client_for(runtime, *server, TargetOs::linux, keys);
  if (!client) co_return CaseResult{client.error().message(), name, false};
  auto staged = co_await fetch_and_stage(*client, current_build("0.1.0", 100), home.path());
  if (!staged) co_return CaseResult{staged.error().debug(), name, false};
  const LinuxInstallPaths paths = home.install_paths();
  home.plant_sentinel();
  const fs::path application = paths.data_dir / "applications/zanvel.desktop";
  std::error_code ignored;
  fs::create_directories(application.parent_path(), ignored);
  std::ofstream(application) << "previous entry\n";
  const fs::path blocked = paths.config_dir / "autostart/zanvel.desktop";
  fs::create_directories(blocked / "in-the-way", ignored);
  auto archive_bytes = util::read_whole_file(staged->path);
  if (!archive_bytes) co_return CaseResult{archive_bytes.error().message, name, false};
  auto report = install_linux_release(*staged, *archive_bytes, paths);
  if (report) co_return CaseResult{"install succeeded over a folder at the autostart entry", name, false};
  if (report.error().message() != "install failed at " + blocked.string() + ": destination path is a directory") {
    co_return CaseResult{report.error().debug(), name, false};
  }
  if (!home.sentinel_intact() || util::read_whole_file(application).value_or("") != "previous entry\n" ||
      fs::exists(paths.data_dir / "icons/hicolor/32x32/apps/zanvel.png")) {
    co_return CaseResult{"prior files were not restored", name, false};
  }
  co_return CaseResult{"failed mid-swap and restored original bin/zanvel intact", name, true};
}

boost::asio::awaitable<CaseResult> refusal_case(runtime::Runtime& runtime, const Keys& keys, const fs::path& scratch,
                                                const RefusalCase& c) {
  CaseHome home(scratch / "refusal");
  home.plant_sentinel();
  auto archive = build_linux_archive(release_root(c.release_version), c.payload);
  if (!archive) co_return CaseResult{archive.error().message(), c.name, false};
  auto server = serve_release(runtime, TargetOs::linux, c.release_version, c.release_build, *archive,
                              c.wrong_manifest_key ? keys.other : keys.trusted,
                              c.wrong_artifact_key ? keys.other : keys.trusted, c.tamper);
  if (!server) co_return CaseResult{"mock server failed", c.name, false};
  auto client = client_for(runtime, *server, TargetOs::linux, keys, c.max_download);
  if (!client) co_return CaseResult{client.error().message(), c.name, false};
  auto staged = co_await fetch_and_stage(*client, current_build(c.current_version, c.current_build), home.path());
  if (staged) co_return CaseResult{"the release was staged", c.name, false};
  if (staged.error().kind != c.expected) co_return CaseResult{staged.error().debug(), c.name, false};
  std::error_code ignored;
  const fs::path folder = staging_folder(home.path());
  if (!home.sentinel_intact() || (fs::exists(folder) && !fs::is_empty(folder, ignored))) {
    co_return CaseResult{"a refused release left files behind", c.name, false};
  }
  co_return CaseResult{staged.error().message(), c.name, true};
}

boost::asio::awaitable<CaseResult> windows_setup(runtime::Runtime& runtime, const Keys& keys, const fs::path& scratch) {
  const std::string name = "Windows unsigned setup refusal and deferred silent setup";
  CaseHome home(scratch / "windows");
  auto server = serve_release(runtime, TargetOs::windows, "0.2.0", 200, "MZ", keys.trusted, keys.trusted);
  if (!server) co_return CaseResult{"mock server failed", name, false};
  auto client = client_for(runtime, *server, TargetOs::windows, keys);
  if (!client) co_return CaseResult{client.error().message(), name, false};
  auto staged = co_await fetch_and_stage(*client, current_build("0.1.0", 100), home.path());
  if (!staged) co_return CaseResult{staged.error().debug(), name, false};
  auto verified = check_setup_publisher(*staged, client->config().expected_publisher);
  if (verified) co_return CaseResult{"an unsigned setup passed the publisher check", name, false};
  if (verified.error().message() != "Authenticode verification failed: WinVerifyTrust failed (0x800b0100)") {
    co_return CaseResult{verified.error().debug(), name, false};
  }
  if (fs::exists(staged->path) || !fs::exists(staging_folder(home.path()) / "pending.json")) {
    co_return CaseResult{"the refused setup stayed or its metadata went", name, false};
  }
  co_return CaseResult{"unsigned setup refused and deleted; no silent setup runs on Linux", name, true};
}

std::vector<RefusalCase> refusal_cases() {
  auto tamper_notes = [](RouteTable& routes, const SignedReleaseFixture& fixture) {
    std::string manifest = fixture.manifest_json;
    for (auto at = manifest.find("Signed updater release"); at != std::string::npos;
         at = manifest.find("Signed updater release", at)) {
      manifest.replace(at, 22, "Tampered release notes");
    }
    routes["/releases/linux/latest.json"] = MockRoute{manifest, 200, false};
  };
  auto tamper_artifact = [](RouteTable& routes, const SignedReleaseFixture& fixture) {
    std::string artifact = fixture.artifact_bytes;
    artifact.back() = static_cast<char>(artifact.back() ^ 0x01);
    routes[fixture.artifact_path] = MockRoute{artifact, 200, false};
  };
  auto oversized = [](RouteTable& routes, const SignedReleaseFixture& fixture) {
    routes[fixture.artifact_path] = MockRoute{std::string(8192, 'A'), 200, true};
  };
  using K = UpdateErrorKind;
  return {
      {std::nullopt, "wrong manifest signature is refused", "0.1.0", 100, "0.2.0", 200, kPayload, true, false,
       K::InvalidManifestSignature, {}},
      {std::nullopt, "wrong artifact signature is refused", "0.1.0", 100, "0.2.0", 200, kPayload, false, true,
       K::InvalidArtifactSignature, {}},
      {std::nullopt, "tampered manifest is refused", "0.1.0", 100, "0.2.0", 200, kPayload, false, false,
       K::InvalidManifestSignature, tamper_notes},
      {std::nullopt, "wrong SHA-256 hash is refused", "0.1.0", 100, "0.2.0", 200, kPayload, false, false,
       K::HashMismatch, tamper_artifact},
      {std::nullopt, "downgrade is refused", "0.2.0", 200, "0.1.9", 199, kPayload, false, false, K::DowngradeRefused, {}},
      {512, "oversized download is refused", "0.1.0", 100, "0.2.0", 200, std::string(128, 'A'), false, false,
       K::OversizedDownload, oversized},
  };
}

}  // namespace

boost::asio::awaitable<bool> updater_test(::zanvel::selftest::SelftestContext context) {
  auto trusted = throwaway_key_pair();
  auto other = throwaway_key_pair();
  if (!trusted || !other) {
    std::fputs("updater selftest: no throwaway keys\n", stdout);
    co_return false;
  }
  const Keys keys{std::move(*trusted), std::move(*other)};
  runtime::Runtime& runtime = *context.runtime;
  const fs::path scratch = context.home / "updater-selftest";
  std::vector<CaseResult> results;
  results.push_back(co_await valid_update(runtime, keys, scratch));
  results.push_back(co_await linux_rollback(runtime, keys, scratch));
  for (const RefusalCase& c : refusal_cases()) results.push_back(co_await refusal_case(runtime, keys, scratch, c));
  results.push_back(co_await windows_setup(runtime, keys, scratch));
  bool passed = true;
  for (const CaseResult& result : results) {
    std::fputs(fmt::format("updater selftest: {}: {} ({})\n", result.name, result.passed ? "ok" : "FAIL", result.detail).c_str(),
               stdout);
    passed = passed && result.passed;
  }
  std::fflush(stdout);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  co_return passed;
}

}  // namespace zanvel::updater::selftest
