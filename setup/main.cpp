// zanvel-setup: installs, repairs and removes Zanvel for the current user.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "setup/options.h"
#include "setup/run_modes.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = zanvel::installer::parse_options(args);
  if (!options) {
    std::fprintf(stderr, "zanvel-setup: %s\n", options.error().c_str());
    return 2;
  }
  const int code = zanvel::installer::run(*options, zanvel::installer::SetupContext::for_this_program());
  // A worker still running when the window went ends with the process, wherever it is.
  std::fflush(nullptr);
  ::_exit(code);
}
