// Test support for the vek sign-in tests: a runtime to block on and lock folders with a chosen
// age. For tests only.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/runtime/runtime.h"

namespace zanvel::provider::testing {

inline std::unique_ptr<runtime::Runtime> make_runtime() {
  auto created = runtime::Runtime::create({2, 2});
  if (!created) std::abort();
  return std::move(*created);
}

// Sets a folder's modification time `age` before now (negative: in the future).
inline void set_age(const std::filesystem::path& path, std::chrono::nanoseconds age) {
  const auto when = std::chrono::system_clock::now().time_since_epoch() - age;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when).count();
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ns / 1'000'000'000;
  times[0].tv_nsec = times[1].tv_nsec = ns % 1'000'000'000;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace zanvel::provider::testing
