#include "app/updater/hand_over.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zanvel::updater_service
