// The desktop run mode: one instance per user (a second start hands its arguments over and
// exits), the application context built on its own thread, the shell with the command dispatch,
// the start-up run inside the shell's loop, and the loop for the rest of the process's life.
// Runs on the main thread.
#pragma once

#include <string>
#include <vector>

namespace zanvel::app {

// `args` is the whole command line, program path first. Gives the process exit code: 0 after a
// hand-over, 1 when the shell cannot be built, 101 when the context or the start-up fails,
// otherwise the code the loop was ended with. After "tray-restart" the program starts again in
// place of this process.
int run_desktop_mode(const std::vector<std::string>& args);

}  // namespace zanvel::app
