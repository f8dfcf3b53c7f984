// The web view library's check: the version read from the files is the one the loaded library
// answers, and a library that is not there, or not whole, reads as absent.
#include "setup/webkit_runtime.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

TEST(WebKitRuntimeTest, TheFilesTellTheVersionTheLoadedLibraryAnswers) {
  const auto read = read_webkit_version(kWebKitLibrary, LibrarySearch::of_this_process());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read, load_webkit_version(kWebKitLibrary));
  EXPECT_EQ(detect_webkit(), read);
}

TEST(WebKitRuntimeTest, AMissingOrIncompleteLibraryReadsAsAbsent) {
  EXPECT_FALSE(detect_webkit("libwebkit2gtk-0.0-zanvel.so.0").has_value());
  const auto found = LibraryFinder(LibrarySearch::of_this_process()).find(kWebKitLibrary);
  ASSERT_TRUE(found.has_value());
  util::testing::ScratchDir scratch;
  fs::copy_file(*found, scratch / kWebKitLibrary);
  // Alone in its folder, nothing it needs can be found.
  EXPECT_FALSE(read_webkit_version(kWebKitLibrary, LibrarySearch{{scratch.path()}, scratch / "no-cache", {}}).has_value());
}

}  // namespace
}  // namespace zanvel::installer
