#include "app/selftest/writer_app.h"

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/island/live_state.h"
#include "app/windows/windows.h"
#include "app/writer_bridge/bridge.h"
#include "core/account/account_service.h"
#include "core/util/test_scratch.h"

namespace zanvel::selftest::writer_app {
namespace {

using WriterSelftestApp = context::testing::ContextShellTest;

TEST_F(WriterSelftestApp, SetupRegistersTheWriterBridgeAndTheIslandState) {
  if (!ready()) return;
  std::unique_ptr<shell::Shell> app = std::move(shell_);
  auto runtime = runtime::Runtime::create({1, 1});
  ASSERT_TRUE(runtime);
  util::testing::ScratchDir home;
  auto settings = settings::SettingsStore::open(home.path(), {});
  ASSERT_TRUE(settings);

  auto done = setup(*app, **runtime, home.path(), *settings);
  ASSERT_TRUE(done) << done.error();
  auto bridge = app->states().get<writer_bridge::WriterBridge>();
  ASSERT_NE(bridge, nullptr);
  EXPECT_NE(bridge->writer(), nullptr);
  EXPECT_NE(app->states().get<island::LiveAppState>(), nullptr);
  EXPECT_NE(app->states().get<account::AccountService>(), nullptr);
  // Overlay page loads resend the writer's state.
  EXPECT_NE(app->states().get<windows::OverlayRepublishers>(), nullptr);
  (*runtime)->shutdown();
  app.reset();
}

}  // namespace
}  // namespace zanvel::selftest::writer_app
