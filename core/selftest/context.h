// What every self-test receives: its scratch home folder, its arguments and the settings store
// opened there. Handed to the test by value; the test owns it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zanvel::settings {
class SettingsStore;
}
namespace zanvel::runtime {
class Runtime;
}

namespace zanvel::selftest {

struct SelftestContext {
  // The scratch home folder named by ZANVEL_HOME, created if it was missing.
  std::filesystem::path home;
  // Every command-line argument except "--selftest" and the test name, in command-line order.
  std::vector<std::string> args;
  // settings.json of `home`, with the overrides found in `args` applied on top.
  std::shared_ptr<settings::SettingsStore> settings;
  // The run's shared runtime, where the test spawns its background work. Not owned; it outlives
  // the test.
  runtime::Runtime* runtime = nullptr;
};

}  // namespace zanvel::selftest
