// The GTK main loop that owns every window. `init_main_loop` and `run_event_loop` are called on
// the thread that becomes the main thread; `post`, `call_on_main` and `exit_event_loop` are safe
// from any thread. Only the main thread may create or change windows.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/shell/error.h"
#include "core/runtime/oneshot.h"

namespace zanvel::shell {

// How the program shows itself to the desktop: the X11 WM_CLASS (res_name and res_class), the
// application name and the desktop entry ("zanvel.desktop" names the entry "zanvel").
struct Identity {
  std::string program_class = "zanvel";
  std::string application_name = "Zanvel";
  std::string desktop_entry = "zanvel";
};

// Opens the X11 display and makes the calling thread the main thread. Fails when no display can
// be opened. Calling it again on the main thread is a no-op.
std::expected<void, ShellError> init_main_loop(const Identity& identity = {});

bool on_main_thread();

// Queues `step` to run on the main loop. False when the main loop was never initialised or has
// ended; the step is then dropped.
bool post(std::function<void()> step);

// Runs the GTK loop until exit_event_loop; returns the exit code given there.
int run_event_loop();

// Ends run_event_loop with `code`. Safe from any thread and from a step.
void exit_event_loop(int code);

// How long call_on_main waits for the main thread before it gives up.
inline constexpr std::chrono::seconds kMainStepLimit{30};

// Runs `step` on the main thread and waits for its answer. On the main thread the step runs at
// once. The poster's own failures read "schedule <what>: ..." (the step could not be posted) and
// "receive <what>: ..." (no answer came back); a failing step's own error passes unchanged.
template <class T>
std::expected<T, ShellError> call_on_main(std::string_view what,
                                          std::function<std::expected<T, ShellError>()> step) {
  if (on_main_thread()) {
    return step();
  }
  auto [sender, receiver] = runtime::oneshot<std::expected<T, ShellError>>();
  auto shared_sender = std::make_shared<decltype(sender)>(std::move(sender));
  bool posted = post([shared_sender, step = std::move(step)]() mutable {
    shared_sender->send(step());
  });
  if (!posted) {
    return std::unexpected(ShellError{fmt::format("schedule {}: main loop not running", what)});
  }
  auto answer = receiver.wait_for(kMainStepLimit);
  if (!answer) {
    return std::unexpected(ShellError{fmt::format("receive {}: no answer in time", what)});
  }
  if (!*answer) {
    return std::unexpected(ShellError{fmt::format("receive {}: {}", what, answer->error().message())});
  }
  return std::move(**answer);
}

}  // namespace zanvel::shell
