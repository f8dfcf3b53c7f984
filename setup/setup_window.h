// The setup window on GTK: an undecorated, per-pixel-alpha "Zanvel Setup" window of 440 x 320
// times Xft.dpi / 96 that shows the drawn state, runs the install on a worker thread and gives
// the exit code the window left behind.
#pragma once

#include "setup/install_sequence.h"
#include "setup/options.h"

namespace zanvel::installer {

int run_window(const SetupOptions& options, const SetupContext& context);

}  // namespace zanvel::installer
