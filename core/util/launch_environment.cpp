#include "core/util/launch_environment.h"

#include <stdlib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>

extern char** environ;

namespace zanvel::util {
namespace {

struct OwnVariables {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> values;
};

OwnVariables& own_variables() {
  static OwnVariables own;
  return own;
}

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

void set_own_variable(const std::string& name, const std::string& value) {
  if (::getenv(name.c_str()) != nullptr) return;
  ::setenv(name.c_str(), value.c_str(), 0);
  OwnVariables& own = own_variables();
  std::lock_guard lock(own.mutex);
  own.values[name] = value;
}

std::vector<std::string> launch_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> entries = overrides;
  const auto overridden = [&](std::string_view name) {
    return std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) { return name_of(o) == name; });
  };
  OwnVariables& own = own_variables();
  std::lock_guard lock(own.mutex);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = name_of(text);
    if (name.size() == text.size() || overridden(name)) continue;
    const auto mine = own.values.find(name);
    if (mine != own.values.end() && mine->second == text.substr(name.size() + 1)) continue;
    entries.emplace_back(text);
  }
  return entries;
}

LaunchEnvironment::LaunchEnvironment(const std::vector<std::string>& overrides)
    : entries_(launch_environment(overrides)) {
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace zanvel::util
