#include "core/settings/settings_store.h"

#include <array>

#include "core/log/log.h"

namespace zanvel::settings {
namespace {

// Keys that decide whom the program trusts or where it sends the user's data; only self-tests
// may point them elsewhere for one run.
constexpr std::array<std::string_view, 7> kSecurityKeys = {
    "attestationJWKS", "gatewayURL", "contextURL", "updateURL", "pluginIndexURL",
    "contextTestIdentity", "pluginIndexKey",
};

bool is_security_key(std::string_view key) {
  for (auto secured : kSecurityKeys) {
    if (key == secured) return true;
  }
  return false;
}

bool starts_pair(const std::vector<std::string>& args, std::size_t i) {
  const std::string& arg = args[i];
  return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && i + 1 < args.size();
}

}  // namespace

OverrideMap parse_setting_overrides(const std::vector<std::string>& args, OverrideScope scope) {
  OverrideMap overrides;
  std::size_t i = 0;
  while (i < args.size()) {
    if (!starts_pair(args, i)) {
      ++i;
      continue;
    }
    std::string key = args[i].substr(1);
    if (scope == OverrideScope::Desktop && is_security_key(key)) {
      log::write_line("settings: refused command-line override of " + key);
    } else {
      log::write_line("settings: command-line override " + key);
      overrides.insert_or_assign(std::move(key), args[i + 1]);
    }
    i += 2;
  }
  return overrides;
}

}  // namespace zanvel::settings
