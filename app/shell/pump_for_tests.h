// Test support for window tests on the main thread: runs the main loop's pending work while a
// test waits. Header only, so that it stays out of the program.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <glib.h>

namespace zanvel::shell::testing {

// Runs pending main-loop work until `done` holds (true) or `limit` passes (false).
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs pending main-loop work for `span`.
inline void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

}  // namespace zanvel::shell::testing
