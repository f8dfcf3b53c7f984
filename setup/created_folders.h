// The folders an install made, so that the uninstall can take them away again once empty.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zanvel::installer {

class CreatedFolders {
 public:
  explicit CreatedFolders(std::vector<std::filesystem::path> earlier = {}) : folders_(std::move(earlier)) {}

  // Makes `folder` and its missing parents, noting each one made.
  std::expected<void, std::error_code> ensure(const std::filesystem::path& folder);

  const std::vector<std::filesystem::path>& folders() const { return folders_; }

 private:
  std::vector<std::filesystem::path> folders_;
};

// Removes each folder that is empty, deepest first; the others stay.
void remove_empty_folders(std::vector<std::filesystem::path> folders);

}  // namespace zanvel::installer
