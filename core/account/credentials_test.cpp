#include "core/account/credentials.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::account {
namespace {

using util::testing::ScratchDir;
using util::testing::file_text;

TEST(Credentials, RecordFormsReadByTheirRules) {
  struct Case {
    std::string text;
    std::optional<Credentials> read;
  };
  const Case cases[] = {
      {R"({"refreshToken":"r1","email":"a@b.c"})", Credentials{"r1", "a@b.c"}},
      {R"(  {"refreshToken":"r1","email":null}  )", Credentials{"r1", std::nullopt}},
      {R"({"other":1,"refreshToken":"r1"})", Credentials{"r1", std::nullopt}},
      {R"(["r1"])", Credentials{"r1", std::nullopt}},
      {R"(["r1","a@b.c"])", Credentials{"r1", "a@b.c"}},
      {R"({"refreshToken":"","email":"a@b.c"})", Credentials{"", "a@b.c"}},
      {R"({"email":"a@b.c"})", std::nullopt},
      {R"({"refreshToken":"r1","refreshToken":"r2"})", std::nullopt},
      {R"({"refreshToken":"r1"} x)", std::nullopt},
      {R"({"refreshToken":7})", std::nullopt},
      {R"({"refreshToken":"r1","email":3})", std::nullopt},
      {R"([])", std::nullopt},
      {R"(["r1","a@b.c","extra"])", std::nullopt},
      {"\"r1\"", std::nullopt},
      {"{\"refreshToken\":\"\xff\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = parse_credentials(c.text);
    EXPECT_EQ(parsed.has_value(), c.read.has_value()) << c.text;
    if (parsed && c.read) {
      EXPECT_EQ(*parsed, *c.read) << c.text;
    }
  }
}

TEST(Credentials, SavedCompactOwnerOnlyIntoAFolderThatIsMadeFirst) {
  ScratchDir scratch;
  auto path = scratch / "new-home" / "account.json";
  ASSERT_TRUE(save_credentials(path, {"r1", std::nullopt}).has_value());
  EXPECT_EQ(file_text(path), R"({"refreshToken":"r1"})");
  ASSERT_TRUE(save_credentials(path, {"r2", "a@b.c"}).has_value());
  EXPECT_EQ(file_text(path), R"({"refreshToken":"r2","email":"a@b.c"})");
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Credentials, AMoveThatIsNoLongerCurrentLeavesTheOldFileAndNoTemporary) {
  ScratchDir scratch;
  auto path = scratch / "account.json";
  ASSERT_TRUE(save_credentials(path, {"old", std::nullopt}).has_value());
  auto saved = save_credentials_if(path, {"new", std::nullopt}, [] { return false; });
  ASSERT_TRUE(saved.has_value());
  EXPECT_FALSE(*saved);
  EXPECT_EQ(file_text(path), R"({"refreshToken":"old"})");
  std::size_t files = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(scratch.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(Credentials, LoadingTellsMissingEmptyAndUnreadableApart) {
  ScratchDir scratch;
  EXPECT_FALSE(load_credentials(scratch / "account.json").credentials);
  EXPECT_FALSE(load_credentials(scratch / "account.json").unreadable);

  auto empty = scratch.write("empty.json", R"({"refreshToken":""})");
  EXPECT_FALSE(load_credentials(empty).credentials);
  EXPECT_FALSE(load_credentials(empty).unreadable);

  auto broken = scratch.write("broken.json", "{");
  EXPECT_TRUE(load_credentials(broken).unreadable);

  auto real = scratch.write("elsewhere.json", R"({"refreshToken":"r1"})");
  scratch.link("linked.json", real);
  auto linked = load_credentials(scratch / "linked.json");
  EXPECT_FALSE(linked.credentials);
  EXPECT_EQ(linked.unreadable, "it is a symbolic link");
}

}  // namespace
}  // namespace zanvel::account
