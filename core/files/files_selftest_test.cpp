#include "core/files/files_selftest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/util/test_scratch.h"

namespace zanvel::files {
namespace {

// Points HOME at a scratch folder for one test and puts the old value back.
class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    if (old_) {
      setenv("HOME", old_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(FilesSelftest, PassesAndCleansUp) {
  util::testing::ScratchDir tree;
  const auto home = tree.folder("home");
  ScopedHome scoped(home);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(run_files_selftest());
  const std::string printed = testing::internal::GetCapturedStdout();
  // The listing's order is the file system's, so only its start and the rest are fixed.
  EXPECT_TRUE(printed.starts_with("files: listed true [")) << printed;
  EXPECT_TRUE(
      printed.ends_with("] read true search true [\"docs/guide.md:1:Beta needle\"] refused true\n"))
      << printed;
  EXPECT_TRUE(std::filesystem::is_empty(home));
}

}  // namespace
}  // namespace zanvel::files
