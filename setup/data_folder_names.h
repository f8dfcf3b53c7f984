// The names the assistant gives the entries of its data folder: its state files and folders, the
// kept copies of state files that did not read, the temporary files of its whole-file writes and
// the purge's own folder of entries on their way out.
#pragma once

#include <string_view>

namespace zanvel::installer {

// The purge's folder: this prefix and a number. It is the purge's only while it carries the mark,
// a file of this name and text that only the purge writes and takes out last.
inline constexpr std::string_view kPurgeFolderPrefix = ".zanvel-purge-";
inline constexpr std::string_view kPurgeMarkName = "zanvel-purge.mark";
inline constexpr std::string_view kPurgeMarkText = "Zanvel's uninstall moved Zanvel's files here to remove them.\n";

// The log the assistant appends to at every start; a data folder holds it.
inline constexpr std::string_view kLogName = "zanvel.log";

// The names of Zanvel's own entries; a purge folder's name is none of them (its mark decides).
bool is_zanvel_entry(std::string_view name);

bool is_purge_folder_name(std::string_view name);

}  // namespace zanvel::installer
