#include "core/plugins/extension_library.h"

#include <dlfcn.h>

namespace zanvel::plugins {

std::expected<std::shared_ptr<ExtensionLibrary>, std::string> ExtensionLibrary::open(
    const std::filesystem::path& path) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return std::unexpected(reason != nullptr ? std::string(reason)
                                             : std::string("dlopen failed, but the loader did not report the error"));
  }
  return std::shared_ptr<ExtensionLibrary>(new ExtensionLibrary(handle));
}

ExtensionLibrary::~ExtensionLibrary() { dlclose(handle_); }

void* ExtensionLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace zanvel::plugins
