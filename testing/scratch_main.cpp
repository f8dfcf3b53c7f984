// Entry of every unit-test program. Each program runs with a fresh scratch HOME and ZANVEL_HOME
// and without the model services' key variables, so that no test reaches the user's files or a
// real service. A child that a death test re-executes keeps the environment it inherited.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/scratch_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

constexpr const char* kScratchVariable = "ZANVEL_TEST_SCRATCH";

constexpr const char* kUnsetVariables[] = {
    "GEMINI_API_KEY",       "OPENAI_API_KEY", "ANTHROPIC_API_KEY",       "OPENROUTER_API_KEY",
    "ANTHROPIC_AUTH_TOKEN", "XDG_DATA_HOME",  "CLAUDE_CODE_OAUTH_TOKEN", "XDG_CONFIG_HOME",
    "ZANVEL_REGISTER_HOME",
};

// Gives the scratch folder this process made, or none when it inherited one.
std::optional<zanvel::util::ScratchFolder> enter_scratch_environment() {
  if (std::getenv(kScratchVariable) != nullptr) return std::nullopt;
  auto made = zanvel::util::ScratchFolder::create_temporary("zanvel-test.");
  if (!made) return std::nullopt;
  const std::filesystem::path& scratch = made->path();
  std::filesystem::create_directories(scratch / "home");
  ::setenv(kScratchVariable, scratch.c_str(), 1);
  ::setenv("HOME", (scratch / "home").c_str(), 1);
  ::setenv("ZANVEL_HOME", (scratch / "zanvel").c_str(), 1);
  for (const char* name : kUnsetVariables) ::unsetenv(name);
  return std::move(*made);
}

// A test that claimed a test display (the CTest resource "displays", allocated as
// "id:ID,slots:1") moves onto it and its session bus, as scripts/with-display.sh named them.
void enter_claimed_display() {
  const char* claim = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
  if (claim == nullptr) return;
  std::string_view allocation = claim;
  if (!allocation.starts_with("id:")) return;
  allocation.remove_prefix(3);
  const std::string id(allocation.substr(0, allocation.find(',')));
  const char* display = std::getenv(("ZANVEL_TEST_DISPLAY_" + id).c_str());
  const char* bus = std::getenv(("ZANVEL_TEST_BUS_" + id).c_str());
  if (display == nullptr || bus == nullptr) return;
  ::setenv("DISPLAY", display, 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
}

}  // namespace

int main(int argc, char** argv) {
  enter_claimed_display();
  const auto scratch = enter_scratch_environment();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
