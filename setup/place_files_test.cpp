#include "setup/place_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "core/util/read_file.h"
#include "setup/uninstall.h"

#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
  const fs::path folder = fs::path(std::getenv("HOME")) / name;
  fs::create_directories(folder);
  return folder;
}

std::span<const std::uint8_t> bytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(PlaceFilesTest, TemporaryNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/zanvel", "/a/zanvel.tmp"},        {"/a/zanvel.png", "/a/zanvel.tmp"},
      {"/a/zanvel-setup", "/a/zanvel-setup.tmp"}, {"/a/.hidden", "/a/.hidden.tmp"},
      {"/a/x.tar.gz", "/a/x.tar.tmp"},       {"/a/b.c/name", "/a/b.c/name.tmp"}};
  for (const auto& [target, temporary] : cases) EXPECT_EQ(temporary_name(target), fs::path(temporary)) << target;
}

TEST(PlaceFilesTest, ReplacesReadOnlyTargetsAndLeftoversWithTheGivenMode) {
  const fs::path folder = scratch("place");
  const fs::path target = folder / "zanvel";
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms::owner_read);
  std::ofstream(folder / "zanvel.tmp") << "leftover from an earlier run that was much longer";
  ASSERT_TRUE(write_file_atomic(target, bytes("new program"), 0755));
  EXPECT_EQ(util::read_whole_file(target).value(), "new program");
  EXPECT_EQ(mode_of(target), 0755u);
  EXPECT_FALSE(fs::exists(folder / "zanvel.tmp"));
}

TEST(PlaceFilesTest, AFailedWriteLeavesTheTargetAsItWas) {
  const fs::path folder = scratch("blocked");
  const fs::path target = folder / "zanvel";
  std::ofstream(target) << "kept";
  fs::create_directory(folder / "zanvel.tmp");  // the temporary cannot be made
  auto written = write_file_atomic(target, bytes("new"), 0755);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().exit_code(), 6);
  EXPECT_EQ(written.error().display().rfind("file operation failed: write " + (folder / "zanvel.tmp").string() + ": ", 0), 0u)
      << written.error().display();
  EXPECT_EQ(util::read_whole_file(target).value(), "kept");
}

TEST(PlaceFilesTest, TheUninstallerIsCopiedUnlessItRunsFromItsPlace) {
  const fs::path folder = scratch("uninstaller");
  const fs::path source = folder / "downloaded-setup";
  std::ofstream(source) << "setup bytes";
  const fs::path target = folder / "lib/zanvel-setup";
  fs::create_directories(target.parent_path());
  ASSERT_TRUE(install_uninstaller(target, source, source));
  EXPECT_EQ(util::read_whole_file(target).value(), "setup bytes");
  EXPECT_EQ(mode_of(target), 0755u);
  // Running as the installed copy: nothing is copied, even from another image.
  std::ofstream(folder / "other") << "other bytes";
  ASSERT_TRUE(install_uninstaller(target, target, folder / "other"));
  EXPECT_EQ(util::read_whole_file(target).value(), "setup bytes");
}

TEST(PlaceFilesTest, AnUninstallerCopyNotPlacedLeavesNothingAndAFailedOneSaysWhy) {
  const fs::path folder = scratch("uninstaller ahead");
  const fs::path source = folder / "downloaded-setup";
  std::ofstream(source) << "setup bytes";
  const fs::path target = folder / "lib/zanvel-setup";
  fs::create_directories(target.parent_path());
  { UninstallerCopy dropped(target, source, source); }
  EXPECT_TRUE(fs::is_empty(target.parent_path())) << "neither the copy nor its temporary stays";

  UninstallerCopy missing(target, source, folder / "no-such-image");
  const auto placed = missing.place();
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().display().rfind("file operation failed: copy uninstaller: ", 0), 0u) << placed.error().display();
  EXPECT_TRUE(fs::is_empty(target.parent_path()));

  UninstallerCopy ahead(target, source, source);
  ASSERT_TRUE(ahead.place());
  EXPECT_EQ(util::read_whole_file(target).value(), "setup bytes");
  EXPECT_EQ(mode_of(target), 0755u);
}

TEST(PlaceFilesTest, SamePathComparesCanonicalFormsExactly) {
  const fs::path folder = scratch("same");
  std::ofstream(folder / "file") << "x";
  std::ofstream(folder / "File") << "y";
  fs::create_directories(folder / "other");
  std::ofstream(folder / "other/file") << "z";
  fs::create_symlink(folder / "file", folder / "link");
  const std::tuple<fs::path, fs::path, bool> cases[] = {
      {folder / "file", folder / "file", true},
      {folder / "file", folder / "./other/../file", true},
      {folder / "file", folder / "link", true},
      {folder / "file", folder / "File", false},
      {folder / "file", folder / "other/file", false},
      {folder / "missing", folder / "missing", true},
      {folder / "missing", folder / "./missing", false},
      {"relative-missing", fs::current_path() / "relative-missing", false},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(same_path(a, b), same) << a << " " << b;
}

TEST(PlaceFilesTest, UninstallTouchesOnlyLayoutFiles) {
  const std::array<fs::path, 5> layout = {"/h/.local/bin", "/h/.local/share/icons/hicolor", "/h/.local/share/applications",
                                          "/h/.config/autostart", "/h/.local/state/zanvel"};
  const std::pair<const char*, bool> files[] = {
      {"/h/.local/bin/zanvel", true},
      {"/h/.local/share/icons/hicolor/32x32/apps/zanvel.png", true},
      {"/h/.local/state/zanvel/install-manifest.txt", true},
      {"/h/.local/bin", false},
      {"/h/.ssh/id_rsa", false},
      {"/h/.local/bin/../../.ssh/id_rsa", false},
      {"relative/zanvel", false},
      {"/h/.local/binary", false},
  };
  for (const auto& [path, inside] : files) EXPECT_EQ(inside_layout(path, layout), inside) << path;
}

}  // namespace
}  // namespace zanvel::installer
