// The accessibility helper on its own, for the tests of the desktop ports (the app is its own
// helper: zanvel --atspi-helper).
#include <string_view>

#include "platform/linux/atspi_helper/helper_client.h"
#include "platform/linux/atspi_helper/helper_process.h"

int main(int argc, char** argv) {
  using namespace zanvel::platform::atspi_helper;
  if (argc != 2 || std::string_view(argv[1]) != kHelperSwitch) return 2;
  return run_helper_process();
}
