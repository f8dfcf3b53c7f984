// The names the assistant gives the entries of its data folder: its state files and folders, the
// kept copies of state files that did not read, the temporary files of its whole-file writes and
// the purge's own folder of entries on their way out.
#pragma once

#include <string_view>

namespace zanvel::installer {

// The purge's folder: this prefix and a number.
inline constexpr std::string_view kPurgeFolderPrefix = ".zanvel-purge-";

// The log the assistant appends to at every start; a data folder holds it.
inline constexpr std::string_view kLogName = "zanvel.log";

bool is_zanvel_entry(std::string_view name);

}  // namespace zanvel::installer
