// zanvel-setup: installs, repairs and removes Zanvel for the current user.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/release/version.h"
#include "setup/install_sequence.h"
#include "setup/options.h"
#include "setup/place_files.h"
#include "setup/run_modes.h"
#include "setup/webkit_runtime.h"

namespace zanvel::installer {

SetupContext SetupContext::for_this_program() {
  SetupContext context;
  context.payload = &embedded_payload();
  context.self = own_program();
  context.version = std::string(release::kVersionText);
  context.detect_webkit = [] { return installer::detect_webkit(); };
  return context;
}

}  // namespace zanvel::installer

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
