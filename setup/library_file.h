// Shared libraries as files: where the dynamic linker would find one, whether everything it needs
// is there too, and what a tiny exported function returns, all read from the files without
// loading them (loading a large library runs its relocations and constructors).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::installer {

// The folders the dynamic linker looks in, in its order.
struct LibrarySearch {
  std::vector<std::filesystem::path> env_folders;  // LD_LIBRARY_PATH
  std::filesystem::path cache = "/etc/ld.so.cache";
  std::vector<std::filesystem::path> default_folders;

  // This process's: its LD_LIBRARY_PATH, the system cache, the C library's folder and the defaults.
  static LibrarySearch of_this_process();
};

// The paths /etc/ld.so.cache (glibc's "glibc-ld.so.cache1.1" layout) lists for `name`, in its
// order; none when the file is missing or of another layout.
std::vector<std::filesystem::path> cached_library_paths(std::span<const std::uint8_t> cache, std::string_view name);

// Resolves library names to files of this machine's kind, reading the cache once.
class LibraryFinder {
 public:
  explicit LibraryFinder(LibrarySearch search);

  std::optional<std::filesystem::path> find(std::string_view name) const;
  // True when the library and everything it needs, all the way down, resolve to files here.
  bool complete(std::string_view name) const;

 private:
  LibrarySearch search_;
  std::vector<std::uint8_t> cache_;
};

// The names a library file needs (DT_NEEDED); none when it is not a shared library of this machine.
std::optional<std::vector<std::string>> needed_libraries(const std::filesystem::path& library);

// For each symbol, the value the library's exported function of that name returns when its code
// is nothing but a constant return; none for any other code, a missing symbol or another file.
std::vector<std::optional<std::uint32_t>> constant_returns(const std::filesystem::path& library,
                                                           const std::vector<std::string_view>& symbols);

// The constant a function's first bytes return ("mov $n, %eax; ret", "xor %eax, %eax; ret",
// "mov w0, #n; ret", after an optional branch-target marker); none for anything else.
std::optional<std::uint32_t> decode_constant_return(std::uint16_t machine, std::span<const std::uint8_t> code);

}  // namespace zanvel::installer
