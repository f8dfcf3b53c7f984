// The tray's restart through the shell: a staged release is installed off the window thread and
// the program to start next is the installed one; a stage that fails leaves the running program
// to start again. Either way the loop ends with 0 for the restart.
#include <glib.h>

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/shell/main_loop.h"
#include "app/tray/tray.h"
#include "app/updater/restart.h"
#include "app/updater/service.h"
#include "core/runtime/testing.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/release_fixture.h"
#include "core/updater/staged_release.h"
#include "core/util/test_scratch.h"

namespace zanvel::updater_service {
namespace {

namespace fs = std::filesystem;

class RestartShellTest : public context::testing::ContextShellTest {
 protected:
  void SetUp() override {
    ContextShellTest::SetUp();
    if (!ready()) return;
    runtime_ = std::move(*runtime::Runtime::create({.workers = 1, .blocking_threads = 1}));
    key_ = std::move(*updater::throwaway_key_pair());
    scratch_.folder("home");
    settings_ = std::move(*settings::SettingsStore::open(scratch_ / "home", {}));
  }
  void TearDown() override {
    if (runtime_) runtime_->shutdown();
  }

  // Stages 0.1.8 with its signature made by `signer` and registers a service over it.
  void stage_and_register(const updater::Ed25519KeyPair& signer) {
    const std::string root = "zanvel-0.1.8-linux-" + std::string(updater::arch_word(updater::build_arch()));
    const std::string archive = *updater::build_linux_archive(root, "#!/bin/sh\n");
    updater::ReleaseCandidate candidate;
    candidate.version = *updater::parse_version("0.1.8");
    candidate.build = 900;
    candidate.platform = {updater::TargetOs::linux, updater::build_arch()};
    candidate.filename = root + ".tar.gz";
    candidate.url = boost::urls::url("https://r.example/releases/linux/" + candidate.filename);
    candidate.sigUrl = boost::urls::url("https://r.example/releases/linux/" + candidate.filename + ".sig");
    candidate.sha256 = updater::sha256_hex(archive);
    candidate.size = archive.size();
    scratch_.write("home/pending/zanvel/" + candidate.filename, archive);
    scratch_.write("home/pending/zanvel/" + candidate.filename + ".sig", signer.sign(archive));
    ASSERT_TRUE(updater::write_staged_metadata(scratch_ / "home/pending/zanvel", candidate));

    ServiceParts parts;
    parts.runtime = runtime_.get();
    parts.home = scratch_ / "home";
    parts.settings = settings_;
    parts.status = std::make_shared<UpdateStatus>();
    parts.release_key = key_.public_key();
    parts.install_paths = [this]() -> std::expected<updater::LinuxInstallPaths, updater::UpdateError> {
      return updater::LinuxInstallPaths{scratch_ / "user/bin", scratch_ / "user/share", scratch_ / "user/config",
                                        scratch_ / "user/state", updater::StartAtLogin::On};
    };
    parts.start_installed = [](const fs::path& program) { restart_into(program); };
    shell_->states().manage(Service::create(std::move(parts)));
  }

  // The tray's restart on this, the main thread; the loop's end code once the restart asked for
  // it (run_event_loop gives it at once when the loop has ended already).
  int restart_from_the_tray(const std::function<bool()>& done) {
    tray::handle_tray_event(*shell_, "tray-restart");
    EXPECT_TRUE(runtime::testing::eventually(done));
    g_timeout_add_seconds(
        20, [](gpointer) -> gboolean {
          shell::exit_event_loop(99);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return shell::run_event_loop();
  }

  std::unique_ptr<runtime::Runtime> runtime_;
  updater::Ed25519KeyPair key_;
  util::testing::ScratchDir scratch_;
  std::shared_ptr<settings::SettingsStore> settings_;
};

TEST_F(RestartShellTest, AStageThatFailsLeavesTheRunningProgramToStartAgain) {
  if (!ready()) return;
  auto stranger = std::move(*updater::throwaway_key_pair());
  stage_and_register(stranger);
  EXPECT_EQ(restart_from_the_tray([] {
              return tray::restart_requested() &&
                     context::testing::read_home_log().find("updater: restart install failed") != std::string::npos;
            }),
            0);
  EXPECT_TRUE(tray::restart_requested());
  EXPECT_FALSE(fs::exists(scratch_ / "user/bin/zanvel"));
  const std::string log = context::testing::read_home_log();
  EXPECT_NE(log.find("app: restarting"), std::string::npos) << log;
  EXPECT_NE(log.find("updater: restart install failed: artifact Ed25519 signature invalid"), std::string::npos) << log;
}

TEST_F(RestartShellTest, AStagedReleaseIsInstalledAndStartedInsteadOfThisProgram) {
  if (!ready()) return;
  stage_and_register(key_);
  EXPECT_EQ(restart_from_the_tray([] { return tray::restart_requested() && restart_program(); }), 0);
  EXPECT_TRUE(tray::restart_requested());
  EXPECT_EQ(restart_program(), scratch_ / "user/bin/zanvel");
  EXPECT_EQ(util::testing::file_text(scratch_ / "user/bin/zanvel"), "#!/bin/sh\n");
  EXPECT_NE(context::testing::read_home_log().find("updater: applying staged Zanvel 0.1.8 on restart"),
            std::string::npos);
}

}  // namespace
}  // namespace zanvel::updater_service
