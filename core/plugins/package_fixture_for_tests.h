// Test support: package bytes as the temporary file the store's package download leaves. For
// tests only.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "core/util/atomic_write.h"

namespace zanvel::plugins::testing {

// A new temporary file in `folder` (created when missing) holding `bytes`.
inline util::atomic_write::TempFile package_file(const std::filesystem::path& folder, std::string_view bytes) {
  std::filesystem::create_directories(folder);
  auto file = util::atomic_write::create_temp(folder, ".tmp", "");
  if (!file || !util::atomic_write::write_temp(*file, bytes)) throw std::runtime_error("no package file");
  return std::move(*file);
}

}  // namespace zanvel::plugins::testing
