#include "core/plugins/app_pending.h"

#include <gtest/gtest.h>

#include "core/net/test_loop.h"
#include "core/plugins/library_path.h"
#include "core/plugins/package_fixture_for_tests.h"
#include "core/plugins/plugin_manager.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/release_fixture.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins::app_stage {
namespace {

using net::testing::TestLoop;
using Member = updater::ArchiveMember;

TEST(StageRules, VersionRuleNeverAppliesUnparsableVersions) {
  struct Case {
    std::string installed;
    std::string staged;
    bool newer;
  };
  const Case cases[] = {{"1.2.0", "1.10.0", true}, {"1.2.0", "1.2.0", false}, {"1.4.0", "1.3.9", false},
                        {" 1.4.0\n", "1.5.0 ", true}, {"beta", "beta ", false}, {"beta", "gamma", false},
                        {"1.4.0", "1.5.0-rc1", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(staged_version_is_newer(c.installed, c.staged), c.newer) << c.installed << " -> " << c.staged;
  }
}

TEST(StageRules, RunningCheckReadsThisUsersProcesses) {
  util::testing::ScratchDir proc;
  proc.write("1/cmdline", std::string("/usr/bin/zanvel\0--x\0", 20));
  proc.write("self-not-a-pid/cmdline", std::string("zanvel-chat\0", 12));
  proc.write("22/cmdline", std::string("zanvel-chat-helper\0", 19));
  EXPECT_FALSE(companion_app_running(proc.path()));
  proc.write("33/cmdline", std::string("/home/u/.local/lib/zanvel-agents/zanvel-agents-chat\0--flag\0", 59));
  EXPECT_TRUE(companion_app_running(proc.path()));
}

TEST(StageRules, PendingVersionIsTrimmedAndBlankMeansNothing) {
  util::testing::ScratchDir data;
  EXPECT_EQ(read_pending_stage(data.path()), std::nullopt);
  data.write("pending/zanvel-chat/VERSION", " \n\t");
  EXPECT_EQ(read_pending_stage(data.path()), std::nullopt);
  data.write("pending/zanvel-chat/VERSION", "  1.2.0 \n");
  EXPECT_EQ(read_pending_stage(data.path()), "1.2.0");
}

class StagedApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PluginManager::Options options;
    options.data_folder = data_.path();
    options.environment.home = home_.path();
    options.release_key = signer_.public_key();
    options.proc_root = proc_.path();
    manager_ = std::make_unique<PluginManager>(std::move(options), loop_.executor());
  }
  void TearDown() override {
    manager_.reset();
    loop_.halt();
  }

  void stage(std::string version, std::string signature = {}, std::string id = std::string(kAgentsAppId)) {
    std::vector<Member> members{{"zanvel-chat", Member::Kind::File, "#!/bin/sh\necho " + version + "\n", 0755}};
    if (is_safe_name(id)) members.push_back({id, Member::Kind::File, "", 0755});
    const std::string package = updater::release_archive(members).value();
    Listing listing = companion_app_listing(version);
    listing.id = std::move(id);
    const auto stage = pending_listing_path(data_.path());
    ASSERT_TRUE(write_pending_stage(stage, listing,
                                    {testing::package_file(stage.parent_path(), package),
                                     signature.empty() ? signer_.sign(package) : signature})
                    .has_value());
  }
  void install_version(std::string_view version) {
    home_.write(".local/lib/zanvel-agents/zanvel-chat", "old");
    home_.write(".local/lib/zanvel-agents/VERSION", std::string(version) + "\n");
  }
  std::expected<bool, PluginError> apply() { return loop_.run(manager_->apply_staged_app()); }
  bool staged() const { return std::filesystem::exists(pending_listing_path(data_.path())); }
  std::string installed_program() const {
    return util::read_whole_file(home_ / ".local/lib/zanvel-agents/zanvel-chat").value_or("");
  }

  TestLoop loop_;
  util::testing::ScratchDir data_;
  util::testing::ScratchDir home_;
  util::testing::ScratchDir proc_;
  updater::Ed25519KeyPair signer_ = updater::throwaway_key_pair().value();
  std::unique_ptr<PluginManager> manager_;
};

TEST_F(StagedApplyTest, ANewerStageInstallsAFreshUnpackOnceTheAppHasClosed) {
  install_version("1.4.0");
  stage("1.5.0");
  proc_.write("40/cmdline", std::string("zanvel-chat\0", 12));
  EXPECT_EQ(apply().value(), false);
  EXPECT_TRUE(staged());
  EXPECT_EQ(installed_program(), "old");

  std::filesystem::remove_all(proc_ / "40");
  EXPECT_EQ(apply().value(), true);
  EXPECT_FALSE(staged());
  EXPECT_EQ(installed_program(), "#!/bin/sh\necho 1.5.0\n");
  EXPECT_EQ(installed_app_version(companion_app_listing("x"), StorePlatform::LinuxX86_64, {home_.path()}), "1.5.0");
  EXPECT_EQ(apply().value(), false);
}

TEST_F(StagedApplyTest, StagesThatAreNotNewerOrDoNotVerifyAreDropped) {
  install_version("1.4.0");
  for (const char* version : {"1.4.0", "1.3.9", "next"}) {
    stage(version);
    EXPECT_EQ(apply().value(), false) << version;
    EXPECT_FALSE(staged()) << version;
  }
  stage("1.6.0", std::string(64, 's'));
  const auto forged = apply();
  ASSERT_FALSE(forged.has_value());
  EXPECT_EQ(forged.error().kind, PluginErrorKind::SignatureInvalid);
  EXPECT_FALSE(staged());
  EXPECT_EQ(installed_program(), "old");

  stage("1.7.0");
  std::filesystem::remove(pending_listing_path(data_.path()) / kStagedPackage);
  EXPECT_EQ(apply().value(), false);
  EXPECT_FALSE(staged());
  EXPECT_EQ(installed_program(), "old");
}

TEST_F(StagedApplyTest, AStagedListingNamesOnlyTheCompanionApp) {
  install_version("1.4.0");
  home_.write("victim.txt", "mine");
  home_.write(".local/lib/acme-notes/acme-notes", "other app");
  for (const char* id : {"../../victim.txt", "acme-notes"}) {
    SCOPED_TRACE(id);
    stage("1.5.0", {}, id);
    const auto applied = apply();
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().to_string(), std::string("invalid plugin identifier or version: ") + id);
    EXPECT_FALSE(staged());
  }
  EXPECT_EQ(util::read_whole_file(home_ / "victim.txt").value(), "mine");
  EXPECT_EQ(util::read_whole_file(home_ / ".local/lib/acme-notes/acme-notes").value(), "other app");
  EXPECT_EQ(installed_program(), "old");
}

TEST_F(StagedApplyTest, WithoutAnInstalledAppAStageStillApplies) {
  stage("2.0.0");
  std::filesystem::remove(pending_listing_path(data_.path()) / "listing.json");
  EXPECT_EQ(apply().value(), true);
  EXPECT_EQ(installed_program(), "#!/bin/sh\necho 2.0.0\n");
  EXPECT_TRUE(std::filesystem::exists(home_ / ".local/share/applications/zanvel-chat.desktop"));
}

TEST(InstalledVersion, VersionFileOrTheListingsOwn) {
  util::testing::ScratchDir home;
  Listing listing = companion_app_listing("3.0.0");
  EXPECT_EQ(installed_app_version(listing, StorePlatform::LinuxX86_64, {home.path()}), std::nullopt);
  home.write(".local/lib/zanvel-agents/zanvel-agents-chat", "x");
  EXPECT_EQ(installed_app_version(listing, StorePlatform::LinuxX86_64, {home.path()}), "3.0.0");
  home.write(".local/lib/zanvel-agents/VERSION", "2.9.0\n");
  EXPECT_EQ(installed_app_version(listing, StorePlatform::LinuxX86_64, {home.path()}), "2.9.0");
  listing.app.reset();
  EXPECT_EQ(installed_app_version(listing, StorePlatform::LinuxX86_64, {home.path()}), std::nullopt);
}

}  // namespace
}  // namespace zanvel::plugins::app_stage
