#include "app/updater/restart.h"

#include <gtest/gtest.h>

namespace zanvel::updater_service {
namespace {

TEST(RestartCommand, TheInstalledProgramStartsAloneElseThisOneWithItsArguments) {
  const std::vector<std::string> args = {"/opt/zanvel/zanvel", "zanvel://chat", "--zanvel-onboarding"};
  const RestartCommand installed =
      restart_command(std::filesystem::path("/home/u/.local/bin/zanvel"), args, "/opt/zanvel/zanvel");
  EXPECT_EQ(installed.program, "/home/u/.local/bin/zanvel");
  EXPECT_EQ(installed.argv, std::vector<std::string>{"/home/u/.local/bin/zanvel"});
  const RestartCommand again = restart_command(std::nullopt, args, "/opt/zanvel/zanvel");
  EXPECT_EQ(again.program, "/opt/zanvel/zanvel");
  EXPECT_EQ(again.argv, args);
}

}  // namespace
}  // namespace zanvel::updater_service
