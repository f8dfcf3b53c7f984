#include "core/memory/read_text.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::memory {
namespace {

TEST(ReadTextTest, AMissingFileIsNoneAndAnUnreadableOneAnErrorNamingIt) {
  util::testing::ScratchDir dir;
  dir.write("core.md", "- likes tea");
  dir.folder("folder.md");
  EXPECT_EQ(read_text(dir / "core.md").value(), "- likes tea");
  EXPECT_EQ(read_text(dir / "missing.md").value(), std::nullopt);
  const auto folder = read_text(dir / "folder.md");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), MemoryError::Kind::Io);
  EXPECT_NE(folder.error().message().find((dir / "folder.md").string()), std::string::npos) << folder.error().message();
}

}  // namespace
}  // namespace zanvel::memory
