#include "setup/webkit_runtime.h"

#include <dlfcn.h>

#include <fmt/format.h>

namespace zanvel::installer {

std::optional<std::string> detect_webkit(std::string_view library) {
  if (auto version = read_webkit_version(library, LibrarySearch::of_this_process())) return version;
  return load_webkit_version(library);
}

std::optional<std::string> read_webkit_version(std::string_view library, const LibrarySearch& search) {
  const LibraryFinder finder(search);
  const auto path = finder.find(library);
  if (!path || !finder.complete(library)) return std::nullopt;
  const auto parts =
      constant_returns(*path, {"webkit_get_major_version", "webkit_get_minor_version", "webkit_get_micro_version"});
  if (!parts[0] || !parts[1] || !parts[2]) return std::nullopt;
  return fmt::format("{}.{}.{}", *parts[0], *parts[1], *parts[2]);
}

std::optional<std::string> load_webkit_version(std::string_view library) {
  void* handle = ::dlopen(std::string(library).c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  using VersionPart = unsigned (*)();
  auto major = reinterpret_cast<VersionPart>(::dlsym(handle, "webkit_get_major_version"));
  auto minor = reinterpret_cast<VersionPart>(::dlsym(handle, "webkit_get_minor_version"));
  auto micro = reinterpret_cast<VersionPart>(::dlsym(handle, "webkit_get_micro_version"));
  std::optional<std::string> version;
  if (major != nullptr && minor != nullptr && micro != nullptr) version = fmt::format("{}.{}.{}", major(), minor(), micro());
  // The library starts threads of its own when loaded; it stays loaded, since unloading it would
  // pull their code from under them.
  return version;
}

SetupError webkit_missing_error() {
  return SetupError::webkit(fmt::format("{} was not found; install the package {}", kWebKitLibrary, kWebKitPackage));
}

}  // namespace zanvel::installer
