// Where the coding-agent program vek is installed: the one lookup every caller uses. Reads the
// environment and the file system only; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace zanvel::subagents::vek {

// ZANVEL_VEK_BIN alone when it is set; else ~/.local/bin/vek, /usr/local/bin/vek,
// ~/.vek/binary-runtime, then the folders of PATH.
std::optional<std::filesystem::path> locate_binary();
bool find_binary();

}  // namespace zanvel::subagents::vek
