// The writer self-test body against the in-memory FakeField: the gesture check, the six cases,
// the eight flows and the live write through the loopback mock model all pass, and the summary
// line lists each of them.
#include "core/writer/selftest.h"

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"
#include "core/writer/selftest_live.h"

namespace zanvel::writer::selftest {
namespace {

class WriterSelftestBody : public runtime::testing::RuntimeFixture {
 protected:
  ::zanvel::selftest::SelftestContext context(std::vector<std::string> args = {}) {
    auto settings = settings::SettingsStore::open(home_.path(), {});
    EXPECT_TRUE(settings);
    return {home_.path(), std::move(args), settings ? *settings : nullptr, runtime_.get()};
  }

  util::testing::ScratchDir home_;
};

TEST_F(WriterSelftestBody, PassesOnTheFakeFieldWithTheMockModel) {
  ::testing::internal::CaptureStdout();
  auto passed = runtime::testing::run_bounded(*runtime_, run_live(context({"--live-ish", "-x"}), std::make_shared<FakeField>()),
                                              std::chrono::seconds(60));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_TRUE(*passed) << out;
  EXPECT_NE(out.find("writer live: I can meet tomorrow at 3 if that works for you.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("writer: gestures true reply true fix true selection true continue true ask true edit true "
                     "editPanel true guessPanel true clarifyTap true clarifyEdit true clarifyCancel true secure true "
                     "moved true tools true live true\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(std::filesystem::exists(home_.path() / selftest_live::kFixtureProviderFile));
}

TEST_F(WriterSelftestBody, LiveOnlyWithoutABackEndFails) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto passed = runtime::testing::run_bounded(*runtime_, run_live(context({"--live"}), std::make_shared<FakeField>()),
                                              std::chrono::seconds(60));
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_FALSE(*passed);
  EXPECT_NE(err.find("writer live: Zanvel Cloud account or API key not ready in ZANVEL_HOME\n"), std::string::npos)
      << err;
  EXPECT_TRUE(out.ends_with(" tools true live false\n")) << out;
  EXPECT_FALSE(std::filesystem::exists(home_.path() / selftest_live::kFixtureProviderFile));
}

}  // namespace
}  // namespace zanvel::writer::selftest
