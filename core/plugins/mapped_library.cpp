#include "core/plugins/mapped_library.h"

#include "core/util/crypto.h"
#include "core/util/read_file.h"

namespace zanvel::plugins {

namespace fs = std::filesystem;

namespace {

// A hard link where the file system allows one, else a copy.
std::expected<void, std::string> place_link(const fs::path& library, const fs::path& name) {
  std::error_code error;
  fs::create_directories(name.parent_path(), error);
  if (error) return std::unexpected(error.message());
  fs::remove(name, error);
  fs::create_hard_link(library, name, error);
  if (!error) return {};
  fs::copy_file(library, name, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(error.message());
  return {};
}

}  // namespace

std::expected<std::string, std::string> library_digest(const fs::path& library) {
  auto bytes = util::read_whole_file(library);
  if (!bytes) return std::unexpected(bytes.error().to_string());
  return util::sha256_hex(*bytes);
}

std::expected<MappedLibrary, std::string> open_by_content(const fs::path& library) {
  auto digest = library_digest(library);
  if (!digest) return std::unexpected(digest.error());
  const fs::path name = library.parent_path() / ".mapped" / (library.stem().string() + "-" + *digest + ".so");
  if (auto placed = place_link(library, name); !placed) return std::unexpected(placed.error());
  auto opened = ExtensionLibrary::open(name);
  std::error_code ignored;
  fs::remove(name, ignored);
  if (!opened) return std::unexpected(opened.error());
  return MappedLibrary{std::move(*opened), std::move(*digest)};
}

}  // namespace zanvel::plugins
