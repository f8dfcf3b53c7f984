// The launcher frame of the windowed app self-tests: builds a windowed app of the test's own
// (generated application context, the test's invoke handler, URI schemes and setup hook), runs
// the shell's event loop on the main thread, starts the test's body on a thread of its own and
// gives the pass flag the body stored. Call run_windowed on the main thread, once a process: the
// event loop runs only once.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/selftest/app_handle.h"
#include "app/shell/page_scheme.h"
#include "app/shell/shell.h"

namespace zanvel::selftest {

// The pass flag of one run: false until the body stores its result.
using ResultCell = std::shared_ptr<std::atomic<bool>>;

// Where the body thread is started: on the Ready event (at most once), or by the setup hook.
enum class BodyStart { OnReady, BySetupHook };

// The events of the event loop that the run callback sees.
enum class RunEvent { Ready };

struct CustomScheme {
  std::string name;
  shell::SchemeHandler handler;
};

// Starts the body thread; a second call does nothing.
using StartBody = std::function<void()>;

// Runs on the main thread at Ready, before the run callback; an error ends the process (101).
using SetupHook = std::function<std::expected<void, std::string>(shell::Shell&, const StartBody&)>;

// The body: drives the app from its own thread and gives whether the test passed.
using Body = std::function<bool(const AppHandle&)>;

// Runs on the main thread for every loop event, after the frame's own handling.
using RunCallback = std::function<void(const AppHandle&, RunEvent)>;

struct WindowedTest {
  std::string name;             // the test name, the prefix of its diagnostic lines
  shell::InvokeHandler invoke;  // none: every command of a page is not found
  std::vector<CustomScheme> schemes;
  SetupHook setup;              // none: nothing runs at Ready
  RunCallback on_event;         // none: the frame's handling only
  BodyStart body_start = BodyStart::OnReady;
  Body body;
};

// The exit code of the process when the frame cannot go on (no result line is written).
inline constexpr int kFatalExitCode = 101;

// Runs the frame for `test` and gives the result cell's value. A context or setup hook failure
// ends the process with kFatalExitCode; a failure to build the app gives false after the line
// "<name>: building the windowed app failed: <error>" on standard error.
bool run_windowed(WindowedTest test);

// Writes "<name>: <text>" as one line on standard error.
void diagnostic(const std::string& name, const std::string& text);

}  // namespace zanvel::selftest
