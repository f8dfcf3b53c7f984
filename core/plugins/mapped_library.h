// Opening an installed extension library under a name made of its bytes. The dynamic loader
// hands back a library it still maps when asked for the same name again, and a C++ library with
// unique symbols stays mapped after dlclose, so a reinstall with new bytes under the same name
// would run the old code. Each open writes the bytes it read as a new file
// plugins/.mapped/<name>-<sha256>.so, opens that name and removes the file; the mapping outlives
// it. Safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "core/plugins/extension_library.h"

namespace zanvel::plugins {

struct MappedLibrary {
  std::shared_ptr<ExtensionLibrary> library;
  std::string digest;  // SHA-256 of the bytes mapped, lowercase hex
};

// The SHA-256 of the file's bytes in lowercase hex, or why it could not be read.
std::expected<std::string, std::string> library_digest(const std::filesystem::path& library);

// The library opened under its bytes' name, or the reason it could not be (dlerror's text for a
// refused library).
std::expected<MappedLibrary, std::string> open_by_content(const std::filesystem::path& library);

}  // namespace zanvel::plugins
