#include "core/memory/read_text.h"

#include "core/util/read_file.h"

namespace zanvel::memory {

std::expected<std::optional<std::string>, MemoryError> read_text(const std::filesystem::path& path) {
  auto bytes = util::read_file_if_present(path);
  if (!bytes) return std::unexpected(MemoryError::io(path, bytes.error().code.message()));
  return std::move(*bytes);
}

}  // namespace zanvel::memory
