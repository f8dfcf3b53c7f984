// One mapped extension library: dlopen with RTLD_NOW | RTLD_LOCAL, symbol lookup, and dlclose
// when the last holder lets go. Loading and lookups are safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace zanvel::plugins {

class ExtensionLibrary {
 public:
  // The mapped library, or dlerror's text (a fixed text when the loader gives none).
  static std::expected<std::shared_ptr<ExtensionLibrary>, std::string> open(const std::filesystem::path& path);

  ExtensionLibrary(const ExtensionLibrary&) = delete;
  ExtensionLibrary& operator=(const ExtensionLibrary&) = delete;
  ~ExtensionLibrary();

  // The exported symbol's address, or null.
  void* symbol(const char* name) const;

 private:
  explicit ExtensionLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace zanvel::plugins
