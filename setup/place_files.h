// Placing the installed files: each written to a temporary beside its target, given its mode,
// flushed and renamed over the target, so the target never holds a half-written file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "setup/setup_error.h"

namespace zanvel::installer {

// The target with its name's extension replaced by "tmp" ("zanvel" gets ".tmp" appended).
std::filesystem::path temporary_name(const std::filesystem::path& target);

std::expected<void, SetupError> write_file_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                                  unsigned mode);

// A copy of the running setup program (read from `source`, its own image by default) at `target`;
// nothing when `self`, its path, already is the target.
std::expected<void, SetupError> install_uninstaller(const std::filesystem::path& target, const std::filesystem::path& self,
                                                    const std::filesystem::path& source = "/proc/self/exe");

// Whether both name the same file: their canonical forms (each as given when it has none)
// compared exactly.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The running program's own file.
std::filesystem::path own_program();

}  // namespace zanvel::installer
