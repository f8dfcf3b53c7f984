#include "core/memory/read_text.h"

#include "core/util/read_file.h"

namespace zanvel::memory {

std::optional<std::string> read_text(const std::filesystem::path& path) {
  auto bytes = util::read_file_if_present(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace zanvel::memory
