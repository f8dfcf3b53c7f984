#include "core/util/launch_environment.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "core/util/child_process.h"

namespace zanvel::util {
namespace {

bool has(const std::vector<std::string>& environment, const std::string& entry) {
  return std::find(environment.begin(), environment.end(), entry) != environment.end();
}

// The environment that a launched program prints with env(1).
std::set<std::string> seen_by_child(const std::vector<std::string>& overrides = {}) {
  auto child = ChildProcess::spawn("/usr/bin/env", {}, overrides);
  EXPECT_TRUE(child.has_value()) << (child ? "" : child.error());
  std::set<std::string> lines;
  if (!child) return lines;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (auto line = child->read_line_until(deadline)) lines.insert(*line);
  return lines;
}

TEST(LaunchEnvironmentTest, AVariableSetHereStaysOutOfLaunchedPrograms) {
  ::unsetenv("ZANVEL_TEST_OWN");
  set_own_variable("ZANVEL_TEST_OWN", "ours");
  ASSERT_NE(::getenv("ZANVEL_TEST_OWN"), nullptr);
  EXPECT_STREQ(::getenv("ZANVEL_TEST_OWN"), "ours");
  EXPECT_FALSE(has(launch_environment(), "ZANVEL_TEST_OWN=ours"));
  const auto seen = seen_by_child();
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(seen.count("ZANVEL_TEST_OWN=ours"), 0u);
  EXPECT_EQ(seen.count(std::string("PATH=") + ::getenv("PATH")), 1u);
  ::unsetenv("ZANVEL_TEST_OWN");
}

TEST(LaunchEnvironmentTest, AVariableTheUserSetReachesLaunchedPrograms) {
  ::setenv("ZANVEL_TEST_USERS", "theirs", 1);
  set_own_variable("ZANVEL_TEST_USERS", "ours");
  EXPECT_STREQ(::getenv("ZANVEL_TEST_USERS"), "theirs");
  EXPECT_TRUE(has(launch_environment(), "ZANVEL_TEST_USERS=theirs"));
  EXPECT_EQ(seen_by_child().count("ZANVEL_TEST_USERS=theirs"), 1u);
  ::unsetenv("ZANVEL_TEST_USERS");
}

TEST(LaunchEnvironmentTest, AnOwnVariableGivenAnotherValueLaterIsPassedOn) {
  ::unsetenv("ZANVEL_TEST_CHANGED");
  set_own_variable("ZANVEL_TEST_CHANGED", "ours");
  ::setenv("ZANVEL_TEST_CHANGED", "later", 1);
  EXPECT_TRUE(has(launch_environment(), "ZANVEL_TEST_CHANGED=later"));
  ::unsetenv("ZANVEL_TEST_CHANGED");
}

TEST(LaunchEnvironmentTest, OverridesReplaceOrAddAndAreListedOnce) {
  ::setenv("ZANVEL_TEST_REPLACED", "old", 1);
  ::unsetenv("ZANVEL_TEST_OWN_OVERRIDDEN");
  set_own_variable("ZANVEL_TEST_OWN_OVERRIDDEN", "ours");
  const auto environment =
      launch_environment({"ZANVEL_TEST_REPLACED=new", "ZANVEL_TEST_ADDED=1", "ZANVEL_TEST_OWN_OVERRIDDEN=given"});
  for (const char* name : {"ZANVEL_TEST_REPLACED=", "ZANVEL_TEST_ADDED=", "ZANVEL_TEST_OWN_OVERRIDDEN="}) {
    EXPECT_EQ(std::count_if(environment.begin(), environment.end(), [&](const std::string& e) { return e.starts_with(name); }), 1)
        << name;
  }
  EXPECT_TRUE(has(environment, "ZANVEL_TEST_REPLACED=new"));
  EXPECT_TRUE(has(environment, "ZANVEL_TEST_OWN_OVERRIDDEN=given"));
  const auto seen = seen_by_child({"ZANVEL_TEST_REPLACED=new"});
  EXPECT_EQ(seen.count("ZANVEL_TEST_REPLACED=new"), 1u);
  EXPECT_EQ(seen.count("ZANVEL_TEST_REPLACED=old"), 0u);
  ::unsetenv("ZANVEL_TEST_REPLACED");
  ::unsetenv("ZANVEL_TEST_OWN_OVERRIDDEN");
}

TEST(LaunchEnvironmentTest, TheArrayForSpawnEndsWithANullAndHoldsTheEntries) {
  LaunchEnvironment environment({"ZANVEL_TEST_ARRAY=1"});
  char** entries = environment.get();
  std::size_t count = 0;
  bool found = false;
  for (; entries[count] != nullptr; ++count) found = found || std::string(entries[count]) == "ZANVEL_TEST_ARRAY=1";
  EXPECT_TRUE(found);
  EXPECT_EQ(count, launch_environment({"ZANVEL_TEST_ARRAY=1"}).size());
}

}  // namespace
}  // namespace zanvel::util
