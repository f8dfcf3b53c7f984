// What a self-test's body thread holds of its windowed app: main-thread tasks, events to pages,
// the managed states and the exit request. Copies share one app; every call is safe from any
// thread, and once the launcher has released the app each call fails (or gives null) instead of
// reaching it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"

namespace zanvel::selftest {

class AppHandle {
 public:
  // A handle on `shell`, live until release() is called.
  static AppHandle attach(shell::Shell& shell);

  // Runs `step` with the shell on the main thread. False when the app is released or the loop
  // has ended; the step is then dropped with what it owns.
  bool post(std::function<void(shell::Shell&)> step) const;

  // Events to every page of the app's own scheme, or to the window `label` only.
  std::expected<void, std::string> emit_all(std::string event, nlohmann::ordered_json payload) const;
  std::expected<void, std::string> emit_to(std::string label, std::string event,
                                           nlohmann::ordered_json payload) const;

  // The managed state of type T, or null when none is registered or the app is released.
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(core_->mutex);
    return core_->shell == nullptr ? nullptr : core_->shell->states().get<T>();
  }

  // Asks the event loop to end with `code`; false when the request cannot be delivered.
  bool request_exit(int code) const;

  // Cuts the handle off from the shell, before the shell goes away. Main thread only.
  void release() const;

 private:
  struct Core {
    std::mutex mutex;
    shell::Shell* shell = nullptr;
  };
  explicit AppHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  std::shared_ptr<Core> core_;
};

}  // namespace zanvel::selftest
