// A depth-first walk of a folder that never follows symbolic links: each folder is visited
// before its contents, siblings in the order the file system lists them, and entries that
// cannot be read are skipped. Holds no state between walks; safe to run on many threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zanvel::files {

enum class EntryKind { Folder, Symlink, File, Other };

struct WalkEntry {
  std::string_view full_path;
  std::string_view relative_path;  // parts joined with '/'
  std::string_view name;
  EntryKind kind;
  std::size_t depth;  // 1 for the walked folder's direct contents
};

enum class WalkStep {
  Enter,  // go on; for a folder, walk its contents too
  Skip,   // go on without entering this entry
  Stop,   // end the whole walk
};

// Walks `root` down to `max_depth` (contents deeper than that are not read). Returns false when
// the visitor stopped the walk.
bool walk_tree(const std::string& root, std::size_t max_depth,
               const std::function<WalkStep(const WalkEntry&)>& visit);

}  // namespace zanvel::files
