// The program is its own accessibility helper: started with the hidden switch on a socket, it
// answers the desktop ports' calls.
#include <gtest/gtest.h>

#include <cstdlib>

#include "build_paths.h"
#include "platform/linux/atspi_helper/helper_client.h"
#include "platform/linux/field/field_calls.h"

namespace zanvel::app {
namespace {

using platform::atspi_helper::HelperClient;
using namespace std::chrono_literals;

// The desktop ports of this test program start the built program as their helper.
const bool kHelperNamed = ::setenv(platform::atspi_helper::kHelperProgramVariable, ZANVEL_BINARY, 0) == 0;

TEST(AtspiHelperMode, TheProgramAnswersThePortsCallsOnItsSocket) {
  ASSERT_TRUE(kHelperNamed);
  HelperClient client{std::filesystem::path(ZANVEL_BINARY)};
  using Read = std::optional<desktop::FocusedField>;
  auto read = client.call<Read>("read field", platform::field::kReadCall, platform::field::FieldQuery{}, 10s);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, std::nullopt) << "nothing has the focus on the test display";
  EXPECT_EQ(client.starts(), 1u);
  ASSERT_TRUE(client.helper_pid());
}

}  // namespace
}  // namespace zanvel::app
