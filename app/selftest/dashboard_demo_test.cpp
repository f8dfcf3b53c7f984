#include "app/selftest/dashboard_demo.h"

#include "app/dashboard/connections_page.h"
#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "app/dashboard/memory_page.h"
#include "app/dashboard/pages.h"
#include "app/dashboard/reminders_page.h"
#include "core/capture/settings.h"
#include "core/memory/store.h"

namespace zanvel::selftest::demo {
namespace {

using Json = nlohmann::ordered_json;

class DashboardDemoTest : public dashboard::testing::DashboardFixture {};

TEST_F(DashboardDemoTest, AFreshHomeGetsEveryPart) {
  seed_demo_data(*dash_);
  Json memory = dashboard::memory_view(*dash_, "");
  EXPECT_EQ(memory["items"].size(), 3u);
  EXPECT_TRUE(memory["core"].get<std::string>().starts_with("- Based in "));
  Json timeline = dashboard::timeline_view(*dash_);
  ASSERT_EQ(timeline["activities"].size(), 3u);
  EXPECT_EQ(timeline["activities"][0]["id"], 1);
  EXPECT_EQ(timeline["activities"][2]["id"], 3);
  EXPECT_EQ(timeline["summaries"].size(), 1u);
  Json reminders = dashboard::reminders_view(*dash_);
  EXPECT_EQ(reminders["morningBrief"], true);
  ASSERT_EQ(reminders["history"].size(), 1u);
  Json connections = runtime::testing::run_bounded(*runtime_, dashboard::connections_view(dash_)).value();
  EXPECT_EQ(connections["servers"].size(), 3u);
  EXPECT_EQ(connections["statuses"]["filesystem"], Json::parse(R"({"phase":"ready","reason":null,"tool_count":11})"));
  EXPECT_EQ(connections["skillCount"], 1);
  EXPECT_EQ(connections["registeredApps"].size(), 2u);
  EXPECT_EQ(dashboard::privacy_view(*dash_, 0)["ignoreList"].size(), 2u);
}

TEST_F(DashboardDemoTest, WhatIsThereStays) {
  home_.write("mcp-registration.json", "kept as it is");
  ASSERT_TRUE(settings_->set("wakePhrase", "x"));
  capture::settings::update(home_.path(), [](capture::CaptureSettings& settings) { settings.ignored = {"gimp"}; });
  memory::store::save_core(*dash_->memory_store, "- My own line.");
  seed_demo_data(*dash_);
  seed_demo_data(*dash_);
  EXPECT_EQ(util::testing::file_text(home_ / "mcp-registration.json"), "kept as it is");
  EXPECT_EQ(dashboard::privacy_view(*dash_, 0)["ignoreList"], Json::array({"gimp"}));
  EXPECT_EQ(dashboard::memory_view(*dash_, "")["core"], "- My own line.");
  EXPECT_EQ(dashboard::memory_view(*dash_, "")["items"].size(), 3u);
  EXPECT_EQ(dashboard::timeline_view(*dash_)["summaries"].size(), 1u);
  EXPECT_EQ(dashboard::reminders_view(*dash_)["history"].size(), 2u);
}

}  // namespace
}  // namespace zanvel::selftest::demo
