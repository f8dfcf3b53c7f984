// AccessibilityThread: the one thread of the accessibility helper process that talks to the
// AT-SPI bus (the app itself never does, so that GTK's bridge has libatspi to itself). It runs
// its own GLib main context, keeps the element that last took the keyboard focus (from focus
// events), and runs the ports' requests one after the other. A caller waits for its request at
// most the limit it gives; a request that answers later is dropped. `call` is safe from any
// thread; the work runs on the accessibility thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/desktop/ports.h"
#include "platform/linux/atspi/accessible.h"

namespace zanvel::platform::atspi {

class AccessibilityThread {
 public:
  // The process's thread, started on first use; it lives until the process ends.
  static AccessibilityThread& instance();

  template <class T>
  desktop::PortResult<T> call(const std::string& context, std::chrono::milliseconds limit,
                              std::function<desktop::PortResult<T>()> work);

  // The element that last took the focus and still has it; empty when none. On the thread only.
  Accessible focused() const;

  // The element that last took the focus in the application of `pid`, while it has the focus
  // (a window that gets the focus back may mark it again without a focus event); empty when
  // none. On the thread only.
  Accessible focused_in_app(std::uint32_t pid) const;

  // Keeps `element`, found with the focus without a focus event, as its application's last
  // focused one. On the thread only.
  void remember_focused(const Accessible& element);

  // Calls `moved` on the thread after every focus event, for the life of the process. Safe from
  // any thread.
  void on_focus_change(std::function<void()> moved);

  // Calls `changed` on the thread after every caret move and text change of the focused element
  // and every window move or resize, for the life of the process. Safe from any thread.
  void on_field_change(std::function<void()> changed);

  // What the thread and its focus listener share.
  struct Shared;

 private:
  AccessibilityThread();
  void post(std::function<void()> job);

  std::shared_ptr<Shared> shared_;
};

template <class T>
desktop::PortResult<T> AccessibilityThread::call(const std::string& context, std::chrono::milliseconds limit,
                                                 std::function<desktop::PortResult<T>()> work) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<desktop::PortResult<T>> result;
  };
  auto slot = std::make_shared<Slot>();
  post([slot, work = std::move(work)] {
    auto result = work();
    std::lock_guard lock(slot->mutex);
    slot->result.emplace(std::move(result));
    slot->ready.notify_all();
  });
  std::unique_lock lock(slot->mutex);
  if (!slot->ready.wait_for(lock, limit, [&] { return slot->result.has_value(); })) {
    return std::unexpected(desktop::InputActionError::failed(
        context, fmt::format("the accessibility bus gave no answer within {} ms", limit.count())));
  }
  return std::move(*slot->result);
}

}  // namespace zanvel::platform::atspi
