#include "core/plugins/selftest_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/plugins/plugin_manager.h"
#include "core/runtime/testing.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins::selftest {
namespace {

using ::testing::HasSubstr;
using ::testing::ContainsRegex;

class StoreSelftest : public ::zanvel::runtime::testing::RuntimeFixture {};

TEST_F(StoreSelftest, PrintsEachListingsDownloadNoteForThisSystem) {
  util::testing::ScratchDir home;
  auto settings = settings::SettingsStore::open(home.path(), {});
  ASSERT_TRUE(settings);
  ::zanvel::selftest::SelftestContext context{home.path(), {}, *settings, runtime_.get()};
  ::testing::internal::CaptureStdout();
  const auto passed = ::zanvel::runtime::testing::run_bounded(*runtime_, store_test(std::move(context)));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(passed) << passed.error();
  EXPECT_TRUE(*passed) << out;
  const std::string platform(platform_key(running_platform()));
  EXPECT_THAT(out, HasSubstr("plugins-store: web-notes v1.0.0 id_ok=true tools_ok=true sha_ok=true no " + platform +
                             " download in live index yet (cleanly refused)\n"));
  EXPECT_THAT(out, ContainsRegex("plugins-store: echo v1\\.0\\.0 id_ok=true tools_ok=true sha_ok=true "
                                 "download=[^ ]+ \\(not loaded: live store currently holds Swift Mac binaries\\)\n"));
}

}  // namespace
}  // namespace zanvel::plugins::selftest
