// The setup program's three modes: the console uninstall, the console silent install and the
// setup window; each gives the process exit code.
#pragma once

#include <string_view>

#include "setup/install_sequence.h"
#include "setup/options.h"

namespace zanvel::installer {

int run(const SetupOptions& options, const SetupContext& context);

int run_silent_install(const SetupOptions& options, const SetupContext& context);
int run_uninstall(const SetupOptions& options);

// "[ 12%] text\n" on standard output.
void print_progress(float fraction, std::string_view text);
std::string progress_line(float fraction, std::string_view text);

}  // namespace zanvel::installer
