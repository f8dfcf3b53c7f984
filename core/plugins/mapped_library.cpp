#include "core/plugins/mapped_library.h"

#include "core/util/atomic_write.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"

namespace zanvel::plugins {

namespace fs = std::filesystem;

namespace {

// The loader's text names the file it was given; the user knows the installed one.
std::string naming_installed(std::string text, const std::string& mapped, const std::string& installed) {
  for (std::size_t at = text.find(mapped); at != std::string::npos; at = text.find(mapped, at + installed.size())) {
    text.replace(at, mapped.size(), installed);
  }
  return text;
}

}  // namespace

std::expected<std::string, std::string> library_digest(const fs::path& library) {
  auto bytes = util::read_whole_file(library);
  if (!bytes) return std::unexpected(bytes.error().to_string());
  return util::sha256_hex(*bytes);
}

// The bytes read are the bytes hashed and the bytes mapped, written as a new file: never one the
// loader already maps.
std::expected<MappedLibrary, std::string> open_by_content(const fs::path& library) {
  auto bytes = util::read_whole_file(library);
  if (!bytes) return std::unexpected(bytes.error().to_string());
  std::string digest = util::sha256_hex(*bytes);
  const fs::path name = library.parent_path() / ".mapped" / (library.stem().string() + "-" + digest + ".so");
  if (auto written = util::atomic_write::write_file_atomic(name, *bytes); !written) {
    return std::unexpected(written.error().to_string());
  }
  auto opened = ExtensionLibrary::open(name);
  std::error_code ignored;
  fs::remove(name, ignored);
  if (!opened) return std::unexpected(naming_installed(opened.error(), name.string(), library.string()));
  return MappedLibrary{std::move(*opened), std::move(digest)};
}

}  // namespace zanvel::plugins
