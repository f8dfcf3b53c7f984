// The wall-clock time as the stores write it: seconds since 1970-01-01 UTC with the fraction.
// Safe from any thread.
#pragma once

#include <chrono>

namespace zanvel::util {

inline double unix_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace zanvel::util
