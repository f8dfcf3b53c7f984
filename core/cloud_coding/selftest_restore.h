// Keeps vek's models.json and auth.json, and the casual agent's, of a register home that lies
// outside the scratch home (the user's own files) and puts them back, bytes and mode, when it goes out of scope; a file
// that was missing is removed again. Inside the scratch home it does nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zanvel::cloud_coding::selftest {

class VekFilesSnapshot {
 public:
  VekFilesSnapshot(const std::filesystem::path& register_home, const std::filesystem::path& scratch_home);
  VekFilesSnapshot(const VekFilesSnapshot&) = delete;
  VekFilesSnapshot& operator=(const VekFilesSnapshot&) = delete;
  ~VekFilesSnapshot();

  // Whether `folder` lies inside `home` (both made absolute and normal, links resolved).
  static bool is_inside(const std::filesystem::path& folder, const std::filesystem::path& home);

 private:
  struct Kept {
    std::filesystem::path path;
    std::optional<std::string> bytes;  // none: the file did not exist
    std::filesystem::perms mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  };
  std::vector<Kept> kept_;
};

}  // namespace zanvel::cloud_coding::selftest
