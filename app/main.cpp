#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/entry/run_modes.h"
#include "core/util/file_mask.h"

int main(int argc, char** argv) {
  // Everything this process and its libraries create is owner-only; launched programs get the
  // user's mask back.
  zanvel::util::owner_only_file_mask();
  try {
    return zanvel::app::run(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "unexpected internal failure\n");
  }
  return 101;
}
