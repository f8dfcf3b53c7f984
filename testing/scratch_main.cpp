// Entry of every unit-test program. Each program runs with a fresh scratch HOME and ZANVEL_HOME
// and without the model services' key variables, so that no test reaches the user's files or a
// real service. A child that a death test re-executes keeps the environment it inherited.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

constexpr const char* kScratchVariable = "ZANVEL_TEST_SCRATCH";

constexpr const char* kUnsetVariables[] = {
    "GEMINI_API_KEY",       "OPENAI_API_KEY", "ANTHROPIC_API_KEY",       "OPENROUTER_API_KEY",
    "ANTHROPIC_AUTH_TOKEN", "XDG_DATA_HOME",  "CLAUDE_CODE_OAUTH_TOKEN", "XDG_CONFIG_HOME",
    "ZANVEL_REGISTER_HOME",
};

// Gives the scratch folder this process made, or an empty path when it inherited one.
std::filesystem::path enter_scratch_environment() {
  if (std::getenv(kScratchVariable) != nullptr) return {};
  std::string pattern = (std::filesystem::temp_directory_path() / "zanvel-test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  std::filesystem::path scratch = pattern;
  std::filesystem::create_directories(scratch / "home");
  ::setenv(kScratchVariable, scratch.c_str(), 1);
  ::setenv("HOME", (scratch / "home").c_str(), 1);
  ::setenv("ZANVEL_HOME", (scratch / "zanvel").c_str(), 1);
  for (const char* name : kUnsetVariables) ::unsetenv(name);
  return scratch;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path scratch = enter_scratch_environment();
  ::testing::InitGoogleMock(&argc, argv);
  int result = RUN_ALL_TESTS();
  if (!scratch.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  return result;
}
