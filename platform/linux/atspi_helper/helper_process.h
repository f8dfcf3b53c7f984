// The accessibility helper process: what the program does when started with kHelperSwitch.
// It serves the desktop ports' calls on kHelperSocket and starts nothing else.
#pragma once

namespace zanvel::platform::atspi_helper {

// Serves until the app closes its end of the socket or ends; gives the exit code.
int run_helper_process();

}  // namespace zanvel::platform::atspi_helper
