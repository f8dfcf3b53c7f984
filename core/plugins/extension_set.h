// The loaded half of the plugin manager: the extensions whose libraries are loaded now, in the
// order of their installed entries, the load problems of the last sync, and what loading needs
// (the data folder, the host services, the tick clock, the pool that runs extension requests).
// Lists are copied and replaced under `mutex`, which is never held while a library runs;
// `serial` keeps installs, uninstalls, enabling and syncs one at a time. Safe from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "core/plugins/host_services.h"
#include "core/plugins/loaded_extension.h"
#include "core/plugins/manager_clock.h"
#include "core/plugins/request_runner.h"

namespace zanvel::plugins {

struct ExtensionSetOptions {
  std::filesystem::path data_folder = {};
  std::shared_ptr<HostServices> services = {};
  std::shared_ptr<ManagerClock> clock = {};
  boost::asio::thread_pool* pool = nullptr;  // absent: a small pool of the set's own
  // How long describe, load, tick, stop and unload may take.
  std::chrono::milliseconds lifecycle_limit = kLifecycleLimit;
};

class ExtensionSet {
 public:
  explicit ExtensionSet(ExtensionSetOptions options);
  ExtensionSet(const ExtensionSet&) = delete;
  ExtensionSet& operator=(const ExtensionSet&) = delete;
  // Unloads every extension (teardown).
  ~ExtensionSet();

  const std::filesystem::path& data_folder() const { return data_folder_; }
  const std::shared_ptr<HostServices>& services() const { return services_; }
  const ManagerClock& clock() const { return *clock_; }
  RequestRunner& runner() { return runner_; }
  std::chrono::milliseconds lifecycle_limit() const { return lifecycle_limit_; }

  // Copies of the loaded handles, in load order; each holds its library mapped.
  std::vector<LoadedHandle> snapshot() const;
  void replace_loaded(std::vector<LoadedHandle> loaded);
  // Takes the whole loaded set out, leaving it empty.
  std::vector<LoadedHandle> take_loaded();

  std::map<std::string, std::string> problems() const;
  void replace_problems(std::map<std::string, std::string> problems);

  // Held for the whole of an install, uninstall, enable change or sync.
  std::recursive_mutex& serial() { return serial_; }

 private:
  std::filesystem::path data_folder_;
  std::shared_ptr<HostServices> services_;
  std::shared_ptr<ManagerClock> clock_;
  std::unique_ptr<boost::asio::thread_pool> own_pool_;
  RequestRunner runner_;
  std::chrono::milliseconds lifecycle_limit_;
  std::recursive_mutex serial_;
  mutable std::mutex mutex_;
  std::vector<LoadedHandle> loaded_;
  std::map<std::string, std::string> problems_;
};

}  // namespace zanvel::plugins
