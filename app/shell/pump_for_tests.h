// Test support for window tests on the main thread: runs the main loop's pending work while a
// test waits. Header only, so that it stays out of the program.
#pragma once

#include <chrono>
#include <functional>

#include <glib.h>

namespace zanvel::shell::testing {

// Runs pending main-loop work until `done` holds (true) or `limit` passes (false).
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Waits for the loop's next event, at most 5 ms: `done` may also be set from another thread.
    GSource* tick = g_timeout_source_new(5);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  return true;
}

// Runs pending main-loop work for `span`.
inline void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

}  // namespace zanvel::shell::testing
