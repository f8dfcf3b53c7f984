#include "core/plugins/library_path.h"

#include <gtest/gtest.h>

namespace zanvel::plugins {
namespace {

TEST(IdentifierCheck, RefusesPathPartsAndPassesTheRest) {
  const std::string_view refused[] = {"", ".", "..", "a..b", "a/b", "a\\b", std::string_view("a\0b", 3), "/"};
  for (std::string_view text : refused) {
    SCOPED_TRACE(std::string(text));
    const auto checked = is_safe_name(text);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().to_string(), "invalid plugin identifier or version: " + std::string(text));
  }
  for (std::string_view text : {"web-notes", "1.2.0", ".hidden", "a b", "grüße"}) {
    EXPECT_TRUE(is_safe_name(text).has_value()) << text;
  }
}

TEST(IdentifierCheck, LibraryPathChecksIdThenVersion) {
  EXPECT_EQ(library_path("/d", "web-notes", "1.2.0").value(), std::filesystem::path("/d/plugins/web-notes-1.2.0.so"));
  EXPECT_EQ(library_path("/d", "a..b", "1/2").error().text, "a..b");
  EXPECT_EQ(library_path("/d", "ok", "1/2").error().text, "1/2");
}

}  // namespace
}  // namespace zanvel::plugins
