// The purge of the assistant's data folder on an uninstall with "/purge-data". It takes only the
// entries the assistant itself keeps there (data_folder_names.h), a link as the link alone, then
// the folder once nothing else is left in it. The folder is the one its path names by its text:
// "." dropped, ".." taking off the name before it. Refused, with nothing taken: a folder named by
// a relative path, a path whose ".." steps back over a link or what is not a folder, a link, HOME
// or an XDG base folder (as set and as by default) or a folder above one of them, and a folder
// other than the default place that holds no zanvel.log (nor the marked purge folder of an
// interrupted purge).
// The entries first move, one rename each, into a new purge folder inside the data folder, marked
// before anything moves in; a failed move puts the moved ones back. Only then is the purge folder
// emptied, never through a link, and its mark goes last. A marked purge folder that an interrupted
// purge left is emptied too; from any purge folder only entries with Zanvel's names go.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/install_paths.h"
#include "setup/setup_error.h"

namespace zanvel::installer {

struct ProtectedFolder {
  std::filesystem::path path;
  std::string label;  // "the home folder", "the XDG data folder", ...
};

struct PurgeTarget {
  std::filesystem::path folder;
  bool default_place = false;  // "Zanvel" in the data home
  std::vector<ProtectedFolder> protected_folders;
};

// Creates the file `name` in the folder `dir`, never over an entry there, and writes `text` into
// it; a failed write takes the file away again. 0 or -1 with errno, as the system calls.
int write_new_file_at(int dir, const char* name, std::string_view text);

// None when the paths name no data folder.
std::optional<PurgeTarget> purge_target(const InstallPaths& paths);

// The file-system calls of the purge that change something, one a step.
struct PurgeCalls {
  std::function<int(int dir, const char* name, mode_t mode)> make_folder = ::mkdirat;
  std::function<int(int from_dir, const char* from, int to_dir, const char* to)> rename = ::renameat;
  std::function<int(int dir, const char* name, int flags)> remove = ::unlinkat;
  std::function<int(int dir, const char* name, std::string_view text)> write_new_file = write_new_file_at;
};

enum class PurgeOutcome {
  NoFolder,       // there was none
  NothingTaken,   // it holds nothing of the assistant's
  EntriesTaken,   // the assistant's entries went, the rest stays
  FolderRemoved,  // the folder went with all in it
};

struct PurgeResult {
  std::filesystem::path folder;  // as its path names it by its text
  PurgeOutcome outcome = PurgeOutcome::NoFolder;
  std::vector<std::string> kept;  // the entries that are not the assistant's, left there; sorted
};

// Whether the purge of `target` may go ahead; changes nothing. A missing folder may.
std::expected<void, SetupError> check_purge(const PurgeTarget& target);

std::expected<PurgeResult, SetupError> purge_data(const PurgeTarget& target, const PurgeCalls& calls = {});

}  // namespace zanvel::installer
