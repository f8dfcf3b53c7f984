#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/entry/run_modes.h"

int main(int argc, char** argv) {
  try {
    return zanvel::app::run(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "unexpected internal failure\n");
  }
  return 101;
}
