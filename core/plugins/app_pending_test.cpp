#include "core/plugins/app_pending.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/net/test_loop.h"
#include "core/plugins/library_path.h"
#include "core/plugins/stage_fixture_for_tests.h"
#include "core/plugins/plugin_manager.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/release_fixture.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"
#include "core/util/unique_fd.h"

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

// The package of the companion app at `version`.
std::string package_of(const std::string& version) {
  return updater::release_archive({{"zanvel-chat", Member::Kind::File, "#!/bin/sh\necho " + version + "\n", 0755}})
      .value();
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
    app_stage::observe_steps(nullptr);
    manager_.reset();
    loop_.halt();
  }

  std::filesystem::path stage_folder() const { return pending_listing_path(data_.path()); }
  void stage(const std::string& version, const updater::Ed25519KeyPair* package_signer = nullptr) {
    testing::write_stage(stage_folder(), version, package_of(version), signer_,
                         package_signer ? *package_signer : signer_);
  }
  void install_version(std::string_view version) {
    home_.write(".local/lib/zanvel-agents/zanvel-chat", "old");
    home_.write(".local/lib/zanvel-agents/VERSION", std::string(version) + "\n");
  }
  void put(std::string_view name, std::string_view content) {
    data_.write("pending/zanvel-chat/" + std::string(name), content);
  }
  std::expected<bool, PluginError> apply() { return loop_.run(manager_->apply_staged_app()); }
  bool staged() const { return read_pending_stage(data_.path()).has_value(); }
  std::string installed_program() const {
    return util::read_whole_file(home_ / ".local/lib/zanvel-agents/zanvel-chat").value_or("");
  }
  std::string installed_version() const {
    return util::read_whole_file(home_ / ".local/lib/zanvel-agents/VERSION").value_or("");
  }

  TestLoop loop_;
  util::testing::ScratchDir data_;
  util::testing::ScratchDir home_;
  util::testing::ScratchDir proc_;
  updater::Ed25519KeyPair signer_ = updater::throwaway_key_pair().value();
  updater::Ed25519KeyPair other_ = updater::throwaway_key_pair().value();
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
  EXPECT_FALSE(std::filesystem::exists(stage_folder()));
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
  stage("1.6.0", &other_);
  const auto forged = apply();
  ASSERT_FALSE(forged.has_value());
  EXPECT_EQ(forged.error().kind, PluginErrorKind::SignatureInvalid);
  EXPECT_FALSE(staged());
  EXPECT_EQ(installed_program(), "old");

  stage("1.7.0");
  std::filesystem::remove(stage_folder() / kStagedPackage);
  EXPECT_EQ(apply().value(), false);
  EXPECT_FALSE(staged());
  EXPECT_EQ(installed_program(), "old");
}

// The stage's own VERSION and files are not signed: only the signed index says which version a
// package is, and the package must be the one it lists.
// The stage's own VERSION and files are not signed: only the signed index says which version a
// package is, and the package must be the one it lists.
TEST_F(StagedApplyTest, TheVersionComesFromTheSignedListingAndAStageSayingOtherwiseIsRefused) {
  const std::string older = package_of("1.3.0");
  struct Case {
    std::string name;
    std::function<void()> change;
    std::string message;
  };
  const Case cases[] = {
      {"an older signed package labelled 9.0.0",
       [&] {
         testing::write_stage(stage_folder(), "1.3.0", older, signer_, signer_);
         put("VERSION", "9.0.0\n");
       },
       "signature verification failed: the staged Zanvel Chat is not version 1.3.0 of its signed listing"},
      {"an older signed package in a newer listing's stage",
       [&] {
         put(kStagedPackage, older);
         put(kStagedSignature, signer_.sign(older));
       },
       "the download does not match the store's checksum, so nothing was installed"},
      {"a listing changed after it was signed",
       [&] {
         std::string document = util::testing::file_text(stage_folder() / kStagedIndex);
         document.replace(document.find("\"1.5.0\""), 7, "\"9.0.0\"");
         put(kStagedIndex, document);
         put("VERSION", "9.0.0\n");
       },
       "signature verification failed: Ed25519 signature verification failed"},
      {"no signed index", [&] { std::filesystem::remove(stage_folder() / kStagedIndexSignature); },
       "signature verification failed: the stage has no signed store index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_version("1.4.0");
    stage("1.5.0");
    c.change();
    const auto applied = apply();
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().to_string(), c.message);
    EXPECT_EQ(installed_program(), "old");
    EXPECT_EQ(installed_version(), "1.4.0\n");
    EXPECT_FALSE(std::filesystem::exists(stage_folder()));
  }
}

TEST_F(StagedApplyTest, AStagedIndexWithoutTheCompanionAppInstallsNothing) {
  home_.write("victim.txt", "mine");
  home_.write(".local/lib/acme-notes/acme-notes", "other app");
  install_version("1.4.0");
  stage("1.5.0");
  Listing other = testing::companion_listing_of("1.5.0", package_of("1.5.0"));
  other.id = "acme-notes";
  const auto index = testing::signed_index({other}, signer_);
  put(kStagedIndex, index.document);
  put(kStagedIndexSignature, index.signature);
  const auto applied = apply();
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().to_string(),
            "signature verification failed: the stage's signed store index does not list zanvel-agents");
  EXPECT_FALSE(staged());
  EXPECT_EQ(util::read_whole_file(home_ / "victim.txt").value(), "mine");
  EXPECT_EQ(util::read_whole_file(home_ / ".local/lib/acme-notes/acme-notes").value(), "other app");
  EXPECT_EQ(installed_program(), "old");
}

TEST_F(StagedApplyTest, WithoutAnInstalledAppAStageStillApplies) {
  stage("2.0.0");
  EXPECT_EQ(apply().value(), true);
  EXPECT_EQ(installed_program(), "#!/bin/sh\necho 2.0.0\n");
  EXPECT_TRUE(std::filesystem::exists(home_ / ".local/share/applications/zanvel-chat.desktop"));
}

// What the first step after the package was read does to the staged file.
std::filesystem::path changed_package;
std::string changed_to;
void change_package_once(std::string_view) {
  if (changed_package.empty()) return;
  // In place, as another writer of the same file would.
  util::UniqueFd fd(::open(changed_package.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  ASSERT_EQ(::write(fd.get(), changed_to.data(), changed_to.size()), static_cast<ssize_t>(changed_to.size()));
  changed_package.clear();
}

TEST_F(StagedApplyTest, AWriterOfThePackageAfterItWasReadCannotChangeWhatIsInstalled) {
  const std::string unsigned_package = package_of("6.6.6");
  const std::string checked = package_of("1.5.0");
  const std::pair<std::string, std::string> changes[] = {
      {"rewritten", unsigned_package}, {"cut to half", checked.substr(0, checked.size() / 2)}, {"emptied", ""}};
  for (const auto& [name, content] : changes) {
    SCOPED_TRACE(name);
    install_version("1.4.0");
    stage("1.5.0");
    changed_package = stage_folder() / kStagedPackage;
    changed_to = content;
    app_stage::observe_steps(change_package_once);
    const auto applied = apply();
    app_stage::observe_steps(nullptr);
    EXPECT_TRUE(changed_package.empty()) << "the package was not changed";
    ASSERT_TRUE(applied.has_value()) << applied.error().to_string();
    EXPECT_TRUE(*applied);
    EXPECT_EQ(installed_program(), "#!/bin/sh\necho 1.5.0\n");
  }
}

TEST_F(StagedApplyTest, APackageCutShortWhileItIsCheckedIsAnErrorNotACrash) {
  install_version("1.4.0");
  // Large enough that reading and checking it takes a while, while another writer keeps
  // cutting it short and growing it again; a few rounds, as the cuts fall where they fall.
  constexpr off_t kSize = 64 << 20;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    stage("1.5.0");
    const auto package = stage_folder() / kStagedPackage;
    ASSERT_EQ(::truncate(package.c_str(), kSize), 0);
    std::atomic<bool> done = false;
    std::thread cutter([&] {
      while (!done) {
        (void)::truncate(package.c_str(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (void)::truncate(package.c_str(), kSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const auto applied = apply();
    done = true;
    cutter.join();
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(installed_program(), "old");
    EXPECT_FALSE(staged());
  }
}

TEST_F(StagedApplyTest, AStageThatFailsToInstallIsDroppedAndNotTriedAgain) {
  stage("1.5.0");
  // A file where the app's folder goes fails every install.
  home_.write(".local/lib", "in the way");
  const auto failed = apply();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, PluginErrorKind::Io);
  EXPECT_FALSE(std::filesystem::exists(stage_folder()));
  EXPECT_EQ(util::testing::file_text(home_ / ".local/lib"), "in the way");
  EXPECT_EQ(apply().value(), false);
}

// The removal steps still to go before the process kills itself.
int steps_before_kill = 0;
void kill_when_due(std::string_view) {
  if (--steps_before_kill == 0) ::kill(::getpid(), SIGKILL);
}

TEST_F(StagedApplyTest, DroppingAStageRemovesOnlyItsOwnFilesWhereverItIsCut) {
  home_.write("outside/keep.sig", "not the stage's");
  data_.write("pending/zanvel/pending.json", "the updater's stage");
  bool finished = false;
  for (int step = 1; !finished && step < 20; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    stage("1.5.0");
    put("notes.txt", "not the stage's");
    std::filesystem::remove(stage_folder() / kStagedSignature);
    std::filesystem::create_symlink(home_ / "outside/keep.sig", stage_folder() / kStagedSignature);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      steps_before_kill = step;
      app_stage::observe_steps(kill_when_due);
      remove_pending_stage(stage_folder());
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    finished = WIFEXITED(status);

    EXPECT_FALSE(staged());
    EXPECT_EQ(util::testing::file_text(home_ / "outside/keep.sig"), "not the stage's");
    EXPECT_EQ(util::testing::file_text(data_ / "pending/zanvel/pending.json"), "the updater's stage");
    EXPECT_EQ(util::testing::file_text(stage_folder() / "notes.txt"), "not the stage's");
    manager_->load_installed();
    EXPECT_EQ(util::testing::names_in(stage_folder()), std::set<std::string>{"notes.txt"});
  }
  EXPECT_TRUE(finished);

  // A link in the stage's place goes itself; the folder it points at is not the stage's.
  std::filesystem::remove_all(stage_folder());
  testing::write_stage(home_ / "elsewhere", "1.5.0", package_of("1.5.0"), signer_, signer_);
  std::filesystem::create_symlink(home_ / "elsewhere", stage_folder());
  remove_pending_stage(stage_folder());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stage_folder())));
  EXPECT_EQ(util::testing::names_in(home_ / "elsewhere"),
            (std::set<std::string>{"VERSION", "index.json", "index.json.sig", "package.tar.gz", "package.tar.gz.sig"}));

  // A folder under one of the stage's names is not the stage's file: it stays with what it holds.
  std::filesystem::remove(home_ / "elsewhere" / kStagedPackage);
  home_.write("elsewhere/package.tar.gz/mine.txt", "mine");
  std::filesystem::remove(stage_folder());
  std::filesystem::rename(home_ / "elsewhere", stage_folder());
  remove_pending_stage(stage_folder());
  EXPECT_FALSE(staged());
  EXPECT_EQ(util::testing::file_text(stage_folder() / "package.tar.gz/mine.txt"), "mine");
  EXPECT_EQ(util::testing::names_in(stage_folder()), std::set<std::string>{"package.tar.gz"});
  std::filesystem::remove_all(stage_folder());

  // Without anything else in it, the folder goes too.
  stage("1.5.0");
  remove_pending_stage(stage_folder());
  EXPECT_EQ(util::testing::names_in(data_ / "pending"), std::set<std::string>{"zanvel"});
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
