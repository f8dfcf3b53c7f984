#include "app/updater/hand_over.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/updater/archive_fixture.h"

#include "core/updater/download.h"
#include "core/updater/release_fixture.h"
#include "core/util/test_scratch.h"

namespace zanvel::updater_service {
namespace {

namespace fs = std::filesystem;

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override { key_ = std::move(*updater::throwaway_key_pair()); }

  updater::StagedRelease staged(updater::TargetOs os, const std::string& bytes) {
    updater::StagedRelease release;
    release.candidate.version.text = "0.1.8";
    release.candidate.platform = {os, updater::build_arch()};
    release.path = scratch_.write("home/pending/zanvel/zanvel-release", bytes);
    return release;
  }
  HandOverInputs inputs() const {
    return {scratch_ / "home/pending/zanvel", key_.public_key(),
            {scratch_ / "bin", scratch_ / "share", scratch_ / "config", scratch_ / "state"}};
  }

  util::testing::ScratchDir scratch_;
  updater::Ed25519KeyPair key_;
};

TEST_F(HandOverTest, AStageWithoutItsKeptSignatureOrWithAnotherOneIsDropped) {
  struct Case {
    const char* label;
    std::optional<std::string> signature;
    std::string message;
  };
  auto other = std::move(*updater::throwaway_key_pair());
  const Case cases[] = {
      {"none kept", std::nullopt, "artifact Ed25519 signature invalid: no signature kept beside the staged release"},
      {"another key", other.sign("release bytes"),
       "artifact Ed25519 signature invalid: Ed25519 signature verification failed"},
      {"other bytes", key_.sign("release byteS"),
       "artifact Ed25519 signature invalid: Ed25519 signature verification failed"},
      {"cut short", key_.sign("release bytes").substr(1),
       "artifact Ed25519 signature invalid: expected 64-byte Ed25519 signature, got 63 bytes"},
  };
  for (const Case& c : cases) {
    const updater::StagedRelease release = staged(updater::TargetOs::linux, "release bytes");
    scratch_.write("home/pending/zanvel/pending.json", "{}");
    if (c.signature) scratch_.write("home/pending/zanvel/zanvel-release.sig", *c.signature);
    auto installed = install_staged_release(inputs(), release);
    ASSERT_FALSE(installed) << c.label;
    EXPECT_EQ(installed.error().message(), c.message) << c.label;
    EXPECT_EQ(util::testing::names_in(scratch_ / "home/pending/zanvel"), std::set<std::string>{"pending.json"})
        << c.label;
    EXPECT_FALSE(fs::exists(scratch_ / "bin")) << c.label;
  }
}

TEST_F(HandOverTest, AWindowsStageRunsNothingAndLosesItsFile) {
  const updater::StagedRelease release = staged(updater::TargetOs::windows, "MZ no certificate table");
  scratch_.write("home/pending/zanvel/zanvel-release.sig", key_.sign("MZ no certificate table"));
  auto installed = install_staged_release(inputs(), release);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().debug(), "AuthenticodeInvalid(\"WinVerifyTrust failed (0x800b0100)\")");
  EXPECT_FALSE(fs::exists(release.path));
}

// The stage as a pipe whose writer sends the signed archive to its first reader and another one to
// any later reader, as a file changed between two opens would read.
TEST_F(HandOverTest, TheInstallUnpacksTheBytesItVerifiedNotTheStagedFileReadAgain) {
  const std::string root = "zanvel-0.1.8-linux-" + std::string(updater::arch_word(updater::build_arch()));
  const std::string proven = *updater::build_linux_archive(root, "#!/bin/sh\necho proven\n");
  const std::string swapped = *updater::build_linux_archive(root, "#!/bin/sh\necho swapped\n");
  const updater::StagedRelease release = staged(updater::TargetOs::linux, "");
  fs::remove(release.path);
  ASSERT_EQ(::mkfifo(release.path.c_str(), 0600), 0);
  scratch_.write("home/pending/zanvel/zanvel-release.sig", key_.sign(proven));
  std::atomic<bool> done{false};
  auto send = [](int fd, const std::string& bytes) {
    for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
      const ssize_t written = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    if (fd >= 0) ::close(fd);
  };
  // The first reader's close is seen before a second reader is looked for.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(::inotify_add_watch(watch, release.path.c_str(), IN_CLOSE_NOWRITE), 0);
  std::thread writer([&] {
    send(::open(release.path.c_str(), O_WRONLY | O_CLOEXEC), proven);
    pollfd closed{watch, POLLIN, 0};
    if (::poll(&closed, 1, 20'000) != 1) return;
    for (int tries = 0; !done && tries < 20'000; ++tries) {
      const int fd = ::open(release.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::fcntl(fd, F_SETFL, 0);
        send(fd, swapped);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto installed = install_staged_release(inputs(), release);
  done = true;
  writer.join();
  ::close(watch);
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(util::testing::file_text(scratch_ / "bin/zanvel"), "#!/bin/sh\necho proven\n");
}

}  // namespace
}  // namespace zanvel::updater_service
