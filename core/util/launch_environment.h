// The environment of the programs this process launches: its own, less the variables it set only
// for itself and the web processes that inherit it (a variable the user had set stays).
#pragma once

#include <string>
#include <vector>

namespace zanvel::util {

// Sets `name` to `value` unless the user set it already; a variable set here is left out of
// launch_environment() while it keeps this value. Before other threads read the environment.
void set_own_variable(const std::string& name, const std::string& value);

// The process's environment less its own variables, as "NAME=value" texts, with each of
// `overrides` ("NAME=value") in place of the variable of its name.
std::vector<std::string> launch_environment(const std::vector<std::string>& overrides = {});

// launch_environment() as the null-ended array that exec and posix_spawn take.
class LaunchEnvironment {
 public:
  explicit LaunchEnvironment(const std::vector<std::string>& overrides = {});
  LaunchEnvironment(const LaunchEnvironment&) = delete;
  LaunchEnvironment& operator=(const LaunchEnvironment&) = delete;
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace zanvel::util
