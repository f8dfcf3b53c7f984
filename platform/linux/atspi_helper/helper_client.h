// HelperClient: the desktop ports' way to the AT-SPI bus. libatspi runs in a helper process of
// the app's own (the program started with "--atspi-helper"), so that it shares no state with
// the accessibility bridge of the app's own windows. Calls go over a socket pair; each waits at
// most its limit, and a helper that ends or stops answering fails the calls with an
// InputActionError. The next call starts a new helper (RestartGate bounds how often). One
// reader thread a helper waits on the socket. Safe from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/desktop/ports.h"
#include "core/json/record.h"
#include "platform/linux/atspi_helper/restart_gate.h"
#include "platform/linux/atspi_helper/wire.h"

namespace zanvel::platform::atspi_helper {

inline constexpr std::string_view kHelperSwitch = "--atspi-helper";
// The helper's end of the socket pair in the helper process.
inline constexpr int kHelperSocket = 3;
// A program named here serves as the helper instead of the default one.
inline constexpr const char* kHelperProgramVariable = "ZANVEL_ATSPI_HELPER";
// A helper that has not said it is ready by then counts as hung.
inline constexpr std::chrono::seconds kStartLimit{10};

class HelperClient {
 public:
  // The program that `instance` starts when kHelperProgramVariable names none; unset, calls fail.
  // Call before the first call.
  static void use_program(std::filesystem::path program);
  // The process's client, made on first use; it lives until the process ends.
  static HelperClient& instance();

  // `program` is started with kHelperSwitch; none makes every call fail.
  explicit HelperClient(std::optional<std::filesystem::path> program);
  ~HelperClient();
  HelperClient(const HelperClient&) = delete;
  HelperClient& operator=(const HelperClient&) = delete;

  desktop::PortResult<nlohmann::ordered_json> call(const std::string& context, std::string_view name,
                                                   nlohmann::ordered_json args, std::chrono::milliseconds limit);

  // The call with typed arguments and result (`void`: none).
  template <class Result, class Args>
  desktop::PortResult<Result> call(const std::string& context, std::string_view name, const Args& args,
                                   std::chrono::milliseconds limit);

  // Calls `moved` after every focus event, and once when a helper is ready or ends (the focus
  // is unknown before it listens and after it ends). Starts a helper when none runs.
  void on_focus_change(std::function<void()> moved);

  // Calls `changed` after every focus event, every caret move or text change of the focused
  // element, every window move or resize, and once when a helper is ready or ends. Starts a
  // helper when none runs.
  void on_field_change(std::function<void()> changed);

  // Ends the running helper and waits for it, so that no helper outlives the caller's next step
  // (the restart's exec). A later call starts a new one.
  void stop();

  // The running helper's process id; none when none runs.
  std::optional<pid_t> helper_pid() const;
  // How many helpers were started so far.
  std::size_t starts() const;
  // How many calls wait for their answer.
  std::size_t calls_waiting() const;

 private:
  struct Connection;
  struct Pending;

  std::expected<std::shared_ptr<Connection>, desktop::InputActionError> connection_for(const std::string& context);
  std::expected<std::shared_ptr<Connection>, desktop::InputActionError> start(const std::string& context);
  void read_until_end(std::shared_ptr<Connection> connection);
  void deliver(HelperMessage message, Connection& connection);
  void end(Connection& connection);
  void tell_watchers(bool focus_moved);
  void stop_hung(const std::shared_ptr<Connection>& connection);

  const std::optional<std::filesystem::path> program_;
  mutable std::mutex mutex_;
  std::shared_ptr<Connection> current_;                                       // under mutex_
  std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;                 // under mutex_
  std::uint64_t next_id_ = 1;                                                 // under mutex_
  RestartGate gate_;                                                          // under mutex_
  std::size_t starts_ = 0;                                                    // under mutex_
  std::vector<std::pair<std::shared_ptr<Connection>, std::thread>> readers_;  // under mutex_
  std::mutex watchers_mutex_;
  std::vector<std::function<void()>> focus_watchers_;  // under watchers_mutex_
  std::vector<std::function<void()>> field_watchers_;  // under watchers_mutex_
};

template <class Result, class Args>
desktop::PortResult<Result> HelperClient::call(const std::string& context, std::string_view name, const Args& args,
                                               std::chrono::milliseconds limit) {
  auto value = call(context, name, json::to_json(args), limit);
  if (!value) return std::unexpected(value.error());
  if constexpr (std::is_void_v<Result>) {
    return {};
  } else {
    auto read = json::read_record<Result>(*value);
    if (!read) {
      return std::unexpected(
          desktop::InputActionError::failed(context, "the accessibility helper answered " + read.error().to_string()));
    }
    return std::move(*read);
  }
}

}  // namespace zanvel::platform::atspi_helper
