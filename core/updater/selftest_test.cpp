// The "updater" self-test body: all nine cases pass, and the install cases say what they saw.
#include "core/updater/selftest.h"

#include <regex>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::updater::selftest {
namespace {

class UpdaterSelftestBody : public runtime::testing::RuntimeFixture {
 protected:
  util::testing::ScratchDir home_;
};

TEST_F(UpdaterSelftestBody, PassesEveryCaseAndReportsTheInstallCasesDetails) {
  ::testing::internal::CaptureStdout();
  auto passed = runtime::testing::run_bounded(*runtime_, updater_test({home_.path(), {}, nullptr, runtime_.get()}),
                                              std::chrono::seconds(60));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_TRUE(*passed) << out;
  const std::regex valid(
      "updater selftest: valid update installs into scratch home: ok \\(installed 0\\.2\\.0 to /[^ ]+/bin/zanvel "
      "\\(8 files, [1-9][0-9]* progress events\\)\\)\n");
  EXPECT_TRUE(std::regex_search(out, valid)) << out;
  EXPECT_NE(out.find("updater selftest: atomic Linux rollback restores prior install on failure: ok (failed mid-swap "
                     "and restored original bin/zanvel intact)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("updater selftest: Windows unsigned setup refusal and deferred silent setup: ok (unsigned setup "
                     "refused and deleted; no silent setup runs on Linux)\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace zanvel::updater::selftest
