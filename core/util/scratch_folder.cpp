#include "core/util/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>

namespace zanvel::util {

std::expected<ScratchFolder, IoError> ScratchFolder::create(const std::filesystem::path& parent,
                                                            std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(
        error_at_path(FileStep::CreateFolder, std::error_code(errno, std::system_category()), parent));
  }
  std::error_code error;
  auto canonical = std::filesystem::canonical(pattern, error);
  ScratchFolder folder(error ? std::filesystem::path(pattern) : canonical);
  if (error) return std::unexpected(error_at_path(FileStep::CreateFolder, error, pattern));
  return folder;
}

std::expected<ScratchFolder, IoError> ScratchFolder::create_temporary(std::string_view prefix) {
  std::error_code error;
  auto parent = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(error_at_path(FileStep::CreateFolder, error, "temporary folder"));
  return create(parent, prefix);
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    remove_now();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

ScratchFolder::~ScratchFolder() { remove_now(); }

// A test may have narrowed a folder's mode; widening it first lets everything below go.
void ScratchFolder::remove_now() {
  if (path_.empty()) return;
  std::error_code ignored;
  for (std::filesystem::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  ignored.clear();
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace zanvel::util
