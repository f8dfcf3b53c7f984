#include "core/cloud_context/context_files.h"

#include <gtest/gtest.h>

#include "core/util/crypto.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_context {
namespace {

using util::testing::ScratchDir;

TEST(FileExtension, ByTheFirstBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xFF\xD8", "jpg"},
      {"\x89PNG\r\n", "png"},
      {"\x89PN", "bin"},
      {"%PDF-1.7", "pdf"},
      {"GIF89a", "gif"},
      {"caff....", "caf"},
      {std::string("\0\0\0\x18", 4) + "ftypheic", "heic"},
      {std::string("\0\0\0\x18", 4) + "ftypmif1", "heic"},
      {std::string("\0\0\0\x18", 4) + "ftypM4A ", "m4a"},
      {std::string("\0\0\0\x18", 4) + "ftypisom", "mp4"},
      {std::string("\0\0\0\x18", 4) + "ftypiso", "bin"},
      {"plain text", "bin"},
  };
  for (const auto& [bytes, extension] : cases) EXPECT_EQ(file_extension_for(bytes), extension) << bytes;
}

TEST(LocalFiles, StoredUnderTheirHashAndFoundByReference) {
  ScratchDir root;
  auto reference = store_downloaded_file(root.path(), "bytes", "png");
  ASSERT_TRUE(reference);
  const std::string digits = util::sha256_hex("bytes");
  EXPECT_EQ(*reference, "file:" + digits);
  EXPECT_EQ(find_local_file(root.path(), *reference), root / "files" / (digits + ".png"));
  EXPECT_TRUE(is_file_reference(*reference));

  root.write("files/" + util::sha256_hex("other"), "other");
  EXPECT_TRUE(find_local_file(root.path(), "file:" + util::sha256_hex("other")));
  root.write("files/" + util::sha256_hex("third") + "x", "third");
  EXPECT_FALSE(find_local_file(root.path(), "file:" + util::sha256_hex("third")));
  EXPECT_FALSE(find_local_file(root.path(), "file:" + digits.substr(1)));
  EXPECT_FALSE(find_local_file(root.path(), "file:g" + digits.substr(1)));
  EXPECT_FALSE(is_file_reference("file:" + util::hex_lower("\xAB") + std::string(62, 'A')));
}

TEST(LocalFiles, LeadingDotsOfTheExtensionAreDropped) {
  const std::string digits = util::sha256_hex("bytes");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"jpg", digits + ".jpg"}, {".jpg", digits + ".jpg"}, {"...", digits}, {"", digits}};
  for (const auto& [extension, name] : cases) {
    ScratchDir root;
    ASSERT_TRUE(store_downloaded_file(root.path(), "bytes", extension)) << extension;
    EXPECT_EQ(util::testing::names_in(root / "files", ""), std::set<std::string>{name}) << extension;
  }
}

}  // namespace
}  // namespace zanvel::cloud_context
