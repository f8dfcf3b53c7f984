#include "app/proactive/desktop_sink.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/meeting/notification_server_for_tests.h"

namespace zanvel::app {
namespace {

TEST(DesktopSink, ShowsTheMessageAsANotificationAndANudge) {
  testing::NotificationServer server;
  ASSERT_TRUE(server.ready());

  std::vector<std::string> nudges;
  DesktopSink sink(session_bus(), [&nudges](std::string text) { nudges.push_back(std::move(text)); });
  sink.deliver("Reminder: tea");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.notices.empty() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(server.notices.size(), 1u);
  EXPECT_EQ(server.notices[0].body, "Reminder: tea");
  EXPECT_EQ(nudges, std::vector<std::string>{"Reminder: tea"});
}

}  // namespace
}  // namespace zanvel::app
