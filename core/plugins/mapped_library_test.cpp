#include "core/plugins/mapped_library.h"

#include <gtest/gtest.h>

#include "build_paths.h"
#include "core/util/crypto.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins {
namespace {

namespace fs = std::filesystem;
using util::testing::ScratchDir;

bool mapped_folder_empty(const fs::path& plugins) {
  std::error_code error;
  return !fs::exists(plugins / ".mapped", error) || fs::is_empty(plugins / ".mapped", error);
}

TEST(MappedLibrary, OpensTheBytesItHashedAndLeavesNoCopy) {
  ScratchDir data;
  const fs::path installed = data.folder("plugins") / "echo-1.0.so";
  fs::copy_file(fs::path(ZANVEL_PLUGIN_FIXTURES_DIR) / "fixture_echo.so", installed);
  auto mapped = open_by_content(installed);
  ASSERT_TRUE(mapped) << mapped.error();
  EXPECT_NE(mapped->library->symbol("zanvel_plugin"), nullptr);
  EXPECT_EQ(mapped->digest, util::sha256_hex(util::read_whole_file(installed).value()));
  EXPECT_EQ(library_digest(installed), mapped->digest);
  EXPECT_TRUE(mapped_folder_empty(data / "plugins"));
}

TEST(MappedLibrary, ARefusedOrMissingLibraryIsItsReasonAndLeavesNoCopy) {
  ScratchDir data;
  const fs::path plugins = data.folder("plugins");
  const fs::path not_a_library = data.write("plugins/text-1.0.so", "not a library");
  auto refused = open_by_content(not_a_library);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find(not_a_library.string()), std::string::npos) << refused.error();
  EXPECT_EQ(refused.error().find(".mapped"), std::string::npos) << refused.error();
  EXPECT_TRUE(mapped_folder_empty(plugins));

  auto missing = open_by_content(plugins / "gone-1.0.so");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  EXPECT_FALSE(library_digest(plugins / "gone-1.0.so"));
  EXPECT_TRUE(mapped_folder_empty(plugins));
}

}  // namespace
}  // namespace zanvel::plugins
