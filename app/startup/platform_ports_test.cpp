#include "app/startup/platform_ports.h"

#include <gtest/gtest.h>

namespace zanvel::app {
namespace {

TEST(PlatformPorts, BuiltOnTheTestDisplayAndAbsentWithoutOne) {
  auto ports = platform_ports();
  ASSERT_TRUE(ports);
  auto displays = ports->screen->list_displays();
  ASSERT_TRUE(displays) << displays.error().message();
  EXPECT_FALSE(displays->empty());
  EXPECT_TRUE(ports->pointer && ports->desktop && ports->activity && ports->field);
  EXPECT_TRUE(ports->activity->presence().idle);
  EXPECT_FALSE(platform_ports(":4097"));
}

}  // namespace
}  // namespace zanvel::app
