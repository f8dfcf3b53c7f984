#include <gtest/gtest.h>

#include "core/runtime/runtime.h"
#include "core/updater/check.h"
#include "core/updater/download.h"
#include "core/updater/selftest_mock.h"
#include "core/updater/staged_release.h"
#include "core/util/test_scratch.h"

namespace zanvel::updater {
namespace {

using selftest_mock::MockRoute;
using selftest_mock::RouteTable;

class ReleasePipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = std::move(*runtime::Runtime::create({.workers = 2, .blocking_threads = 1}));
    key_ = std::move(*throwaway_key_pair());
    other_ = std::move(*throwaway_key_pair());
  }

  UpdaterClient client_for(const boost::urls::url& base, const std::string& key, TargetOs os = TargetOs::linux) {
    auto config = UpdaterConfig::make(base.buffer(), os, TargetArch::x86_64, key);
    return std::move(*UpdaterClient::make(std::move(*config), runtime_->executor()));
  }

  selftest_mock::MockServer serve(RouteTable routes) {
    return std::move(*selftest_mock::start_route_server(runtime_->executor(), std::move(routes)));
  }

  selftest_mock::MockServer release(std::string version, std::uint64_t build, std::string artifact,
                                    const selftest_mock::TamperStep& tamper = {}, ManifestTerms terms = {}) {
    selftest_mock::ReleaseInput input{TargetOs::linux, TargetArch::x86_64, std::move(version), build,
                                      std::move(artifact), &key_, &key_, std::move(terms)};
    return std::move(*selftest_mock::start_release_server(runtime_->executor(), input, tamper));
  }

  std::expected<std::string, UpdateError> get(const UpdaterClient& client, const std::string& url, std::uint64_t limit) {
    return runtime_->block_on(release_http::get_limited(client, boost::urls::url(url), limit));
  }

  std::unique_ptr<runtime::Runtime> runtime_;
  Ed25519KeyPair key_;
  Ed25519KeyPair other_;
};

TEST_F(ReleasePipeline, LimitedGetsHoldTheLimitWithAndWithoutALengthAndAcceptOnly200) {
  const std::string at_limit(262'144, 'a');
  const std::string over(262'145, 'a');
  auto server = serve({{"/len", {at_limit, 200, false}},
                       {"/len-over", {over, 200, false}},
                       {"/chunked", {at_limit, 200, true}},
                       {"/chunked-over", {over, 200, true}},
                       {"/empty", {"", 204, false}},
                       {"/moved", {"", 301, false}}});
  auto client = client_for(server.base_url(), key_.public_key());
  const std::string base(server.base_url().buffer());
  EXPECT_EQ(get(client, base + "len", 262'144).value_or(""), at_limit);
  EXPECT_EQ(get(client, base + "chunked", 262'144).value_or(""), at_limit);
  EXPECT_EQ(get(client, base + "len-over", 262'144).error().debug(), "OversizedDownload { actual: 262145, limit: 262144 }");
  auto chunked_over = get(client, base + "chunked-over", 262'144);
  ASSERT_FALSE(chunked_over);
  EXPECT_EQ(chunked_over.error().kind, UpdateErrorKind::OversizedDownload);
  EXPECT_GT(chunked_over.error().first, 262'144u);
  EXPECT_EQ(get(client, base + "empty", 10).error().message(), "http request to '" + base + "empty' returned status 204");
  EXPECT_EQ(get(client, base + "moved", 10).error().message(), "http request to '" + base + "moved' returned status 301");
  EXPECT_EQ(get(client, base + "missing", 10).error().kind, UpdateErrorKind::HttpStatus);
}

TEST_F(ReleasePipeline, CheckFindsNewerReleasesAndRefusesAnotherKey) {
  auto server = release("0.1.8", 900, "artifact");
  auto client = client_for(server.base_url(), key_.public_key());
  auto checked = runtime_->block_on(check(client, RunningBuild::current()));
  ASSERT_TRUE(checked) << checked.error().message();
  ASSERT_TRUE(std::holds_alternative<Available>(*checked));
  EXPECT_EQ(std::get<Available>(*checked).candidate.filename, "zanvel-0.1.8-linux-x86_64.tar.gz");

  auto same = release("0.1.7", 808, "artifact");
  auto same_client = client_for(same.base_url(), key_.public_key());
  auto up_to_date = runtime_->block_on(check(same_client, RunningBuild::current()));
  ASSERT_TRUE(up_to_date && std::holds_alternative<UpToDate>(*up_to_date));
  EXPECT_EQ(std::get<UpToDate>(*up_to_date).latest, "0.1.7 (808)");
  auto strict = runtime_->block_on(latest_release(same_client, RunningBuild::current()));
  EXPECT_EQ(strict.error().message(), "already running 0.1.7 (808) (latest is 0.1.7 (808))");

  auto wrong = client_for(server.base_url(), other_.public_key());
  auto refused = runtime_->block_on(check(wrong, RunningBuild::current()));
  EXPECT_EQ(refused.error().message(), "manifest signature invalid: Ed25519 signature verification failed");
}

TEST_F(ReleasePipeline, AnExpiredOrOlderManifestIsRefusedAndTheHighestSequenceIsKeptOwnerOnly) {
  util::testing::ScratchDir home;
  struct Case {
    const char* label;
    std::string version;
    ManifestTerms terms;
    std::string message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"expired", "0.1.8", {"2020-01-01T00:00:00Z", 5}, "manifest invalid: the release manifest expired at 2020-01-01T00:00:00Z"},
      {"first seen", "0.1.7", {"2999-01-01T00:00:00Z", 5}, ""},
      {"older, replayed", "0.1.8", {"2999-01-01T00:00:00Z", 4},
       "manifest invalid: release manifest sequence 4 is older than sequence 5 seen before"},
      {"the same again", "0.1.7", {"2999-01-01T00:00:00Z", 5}, ""},
      {"newer", "0.1.8", {"2999-01-01T00:00:00Z", 6}, ""},
      {"the first again", "0.1.7", {"2999-01-01T00:00:00Z", 5},
       "manifest invalid: release manifest sequence 5 is older than sequence 6 seen before"},
  };
  for (const Case& c : cases) {
    auto server = release(c.version, 900, "artifact", {}, c.terms);
    auto client = client_for(server.base_url(), key_.public_key());
    auto config = client.config();
    config.state_folder = home.path();
    auto kept = std::move(*UpdaterClient::make(std::move(config), runtime_->executor()));
    auto checked = runtime_->block_on(check(kept, RunningBuild::current()));
    EXPECT_EQ(checked ? "" : checked.error().message(), c.message) << c.label;
  }
  const auto state = home / "updater-state.json";
  EXPECT_EQ(util::testing::file_text(state), "{\n  \"manifestSequence\": 6\n}");
  EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A state file that does not read is kept aside, never written over.
  home.write("updater-state.json", "not json");
  auto server = release("0.1.8", 900, "artifact", {}, {"2999-01-01T00:00:00Z", 2});
  auto config = client_for(server.base_url(), key_.public_key()).config();
  config.state_folder = home.path();
  auto client = std::move(*UpdaterClient::make(std::move(config), runtime_->executor()));
  ASSERT_TRUE(runtime_->block_on(check(client, RunningBuild::current())));
  bool kept_aside = false;
  for (const auto& name : util::testing::names_in(home.path())) {
    if (name.starts_with("updater-state.json.bad-")) kept_aside = util::testing::file_text(home / name) == "not json";
  }
  EXPECT_TRUE(kept_aside);
}

TEST_F(ReleasePipeline, DownloadsProveSizeDigestAndSignatureAndLeaveNothingOnFailure) {
  const std::string artifact(5000, 'z');
  struct Case {
    const char* label;
    selftest_mock::TamperStep tamper;
    std::string message;  // empty: staged
  };
  auto replace_artifact = [](std::string body, bool chunked) {
    return [body, chunked](RouteTable& routes, const SignedReleaseFixture& fixture) {
      routes[fixture.artifact_path] = MockRoute{body, 200, chunked};
    };
  };
  auto replace_signature = [](std::string body) {
    return [body](RouteTable& routes, const SignedReleaseFixture& fixture) {
      routes[fixture.signature_path] = MockRoute{body, 200, false};
    };
  };
  const std::vector<Case> cases = {
      {"valid", {}, ""},
      {"length +1", replace_artifact(artifact + "z", false), "download size mismatch: expected 5000 bytes, got 5001 bytes"},
      {"chunked +1", replace_artifact(artifact + "z", true), "download size mismatch: expected 5000 bytes, got 5001 bytes"},
      {"chunked -1", replace_artifact(artifact.substr(1), true), "download size mismatch: expected 5000 bytes, got 4999 bytes"},
      {"tampered", replace_artifact(std::string(4999, 'z') + "y", false), "SHA-256 mismatch: expected "},
      {"63-byte signature", replace_signature(std::string(63, 's')),
       "artifact Ed25519 signature invalid: expected 64-byte artifact signature, got 63 bytes"},
      {"1025-byte signature", replace_signature(std::string(1025, 's')),
       "download size 1025 bytes exceeds limit of 1024 bytes"},
      {"other file signed", replace_signature(key_.sign("other")),
       "artifact Ed25519 signature invalid: Ed25519 signature verification failed"},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir scratch;
    auto server = release("0.1.8", 900, artifact, c.tamper);
    auto client = client_for(server.base_url(), key_.public_key());
    auto candidate = runtime_->block_on(latest_release(client, RunningBuild::current()));
    ASSERT_TRUE(candidate) << c.label << ": " << candidate.error().message();
    const auto folder = staging_folder(scratch.path());
    std::filesystem::create_directories(folder);
    scratch.write("pending/zanvel/" + candidate->filename, "staged earlier");
    scratch.write("pending/zanvel/" + candidate->filename + ".sig", "signature of the earlier stage");
    std::vector<std::uint64_t> reports;
    auto progress = [&reports](std::uint64_t received, std::uint64_t) { reports.push_back(received); };
    auto downloaded = runtime_->block_on(download_artifact(client, *candidate, folder, progress));
    if (c.message.empty()) {
      ASSERT_TRUE(downloaded) << c.label << ": " << downloaded.error().message();
      EXPECT_EQ(util::testing::file_text(downloaded->path), artifact);
      // Ed25519 signatures are deterministic: the kept one is the one the server sent.
      EXPECT_EQ(util::testing::file_text(signature_path_of(downloaded->path)), key_.sign(artifact));
      EXPECT_EQ(util::testing::names_in(folder),
                (std::set<std::string>{candidate->filename, candidate->filename + ".sig"}));
      ASSERT_FALSE(reports.empty());
      EXPECT_EQ(reports.back(), 5000u);
    } else {
      ASSERT_FALSE(downloaded) << c.label;
      EXPECT_TRUE(downloaded.error().message().starts_with(c.message)) << c.label << ": " << downloaded.error().message();
      EXPECT_EQ(util::testing::names_in(folder), std::set<std::string>{}) << c.label;
    }
  }
}

TEST_F(ReleasePipeline, ASizeOverTheLimitIsRefusedBeforeAnyRequest) {
  util::testing::ScratchDir scratch;
  auto client = client_for(boost::urls::url("http://127.0.0.1:1/"), key_.public_key());
  ReleaseCandidate candidate;
  candidate.filename = "zanvel-0.1.8-linux-x86_64.tar.gz";
  candidate.size = kMaxDownloadBytes + 1;
  auto refused = runtime_->block_on(download_artifact(client, candidate, scratch / "pending/zanvel", {}));
  EXPECT_EQ(refused.error().message(), "download size 268435457 bytes exceeds limit of 268435456 bytes");
  EXPECT_FALSE(std::filesystem::exists(scratch / "pending"));
}

class StagedReleaseTable : public ::testing::Test {
 protected:
  ReleaseCandidate candidate(std::string version, std::uint64_t build, std::string body) {
    ReleaseCandidate c;
    c.version = *parse_version(version);
    c.build = build;
    c.platform = {TargetOs::linux, TargetArch::x86_64};
    c.filename = "zanvel-" + version + "-linux-x86_64.tar.gz";
    c.url = boost::urls::url("https://r.example/releases/linux/" + c.filename);
    c.sigUrl = boost::urls::url(std::string(c.url.buffer()) + ".sig");
    c.sha256 = sha256_hex(body);
    c.size = body.size();
    return c;
  }
  util::testing::ScratchDir scratch_;
  std::filesystem::path folder_ = staging_folder(scratch_.path());
};

TEST_F(StagedReleaseTable, ReadsBackOnlyAnIntactNewerStage) {
  struct Case {
    const char* label;
    std::string version;
    std::uint64_t build;
    std::uint64_t running_build;
    std::function<void(const std::filesystem::path& folder, const ReleaseCandidate&)> damage;
    bool found;
    bool folder_kept;
  };
  auto write_file = [](std::string body) {
    return [body](const std::filesystem::path& folder, const ReleaseCandidate& c) {
      std::ofstream(folder / c.filename, std::ios::binary) << body;
    };
  };
  auto pending = [](std::string text) {
    return [text](const std::filesystem::path& folder, const ReleaseCandidate&) {
      std::ofstream(folder / "pending.json", std::ios::binary) << text;
    };
  };
  const std::vector<Case> cases = {
      {"newer", "0.1.8", 1, 808, {}, true, true},
      {"same build", "0.1.7", 808, 808, {}, false, false},
      {"higher build", "0.1.7", 809, 808, {}, true, true},
      {"no running build", "0.1.7", 809, 0, {}, false, false},
      {"older", "0.1.6", 9999, 808, {}, false, false},
      {"file missing", "0.1.8", 1, 808,
       [](const std::filesystem::path& folder, const ReleaseCandidate& c) { std::filesystem::remove(folder / c.filename); },
       false, true},
      {"one byte longer", "0.1.8", 1, 808, write_file("payload!"), false, false},
      {"other bytes", "0.1.8", 1, 808, write_file("paylaod"), false, false},
      {"empty pending", "0.1.8", 1, 808, pending(""), false, false},
      {"second value", "0.1.8", 1, 808, pending("{} {}"), false, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const ReleaseCandidate staged = candidate(c.version, c.build, "payload");
    std::ofstream(folder_ / staged.filename, std::ios::binary) << "payload";
    ASSERT_TRUE(write_staged_metadata(folder_, staged)) << c.label;
    if (c.damage) c.damage(folder_, staged);
    RunningBuild running{*parse_version("0.1.7"), c.running_build, {}};
    auto loaded = load_staged_release(folder_, running);
    EXPECT_EQ(loaded.has_value(), c.found) << c.label;
    EXPECT_EQ(std::filesystem::exists(folder_), c.folder_kept) << c.label;
    if (loaded) {
      EXPECT_EQ(loaded->candidate.sha256, staged.sha256) << c.label;
    }
  }
}

TEST_F(StagedReleaseTable, MetadataIsWrittenInKeyOrderAndAnUnsafeNameIsKept) {
  const ReleaseCandidate staged = candidate("0.1.8", 0, "payload");
  EXPECT_EQ(staged_metadata_text(staged),
            "{\n  \"platform\": {\n    \"os\": \"linux\",\n    \"arch\": \"x86_64\"\n  },\n  \"version\": \"0.1.8\",\n"
            "  \"build\": 0,\n  \"commit\": \"\",\n  \"notes\": [],\n  \"filename\": \"zanvel-0.1.8-linux-x86_64.tar.gz\",\n"
            "  \"url\": \"https://r.example/releases/linux/zanvel-0.1.8-linux-x86_64.tar.gz\",\n"
            "  \"sigUrl\": \"https://r.example/releases/linux/zanvel-0.1.8-linux-x86_64.tar.gz.sig\",\n"
            "  \"sha256\": \"" + staged.sha256 + "\",\n  \"size\": 7\n}");
  std::filesystem::create_directories(folder_);
  ReleaseCandidate climbing = staged;
  climbing.filename = "../zanvel.tar.gz";
  ASSERT_TRUE(write_staged_metadata(folder_, climbing));
  EXPECT_FALSE(load_staged_release(folder_, RunningBuild::current()).has_value());
  EXPECT_TRUE(std::filesystem::exists(folder_ / "pending.json"));
}

}  // namespace
}  // namespace zanvel::updater
