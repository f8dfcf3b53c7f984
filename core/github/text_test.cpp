#include "core/github/text.h"

#include <gtest/gtest.h>

namespace zanvel::github {
namespace {

using Json = nlohmann::json;

// The walk over objects reads exactly what a JSON pointer reads, and the fallback wherever the
// pointer finds nothing.
TEST(GitHubText, CopiedAtReadsWhatAJsonPointerReads) {
  const Json item = Json::parse(R"({"user":{"login":"tev","": {"x":1}},"list":[{"a":"first"},2],
                                    "a/b":"slashed","m~n":"tilde","text":"plain","none":null})");
  const char* pointers[] = {"/user/login", "/user", "/user/", "/user//x", "/list/0/a", "/list/1", "/list/2",
                            "/list/0/b", "/text/more", "/none", "/none/x", "/missing", "/missing/deeper",
                            "/a~1b", "/m~0n", "", "/user/login/x"};
  for (const char* pointer : pointers) {
    const Json::json_pointer at(pointer);
    const Json expected = item.contains(at) ? item.at(at) : Json("fallback");
    EXPECT_EQ(copied_at(item, pointer, "fallback"), expected) << pointer;
  }
  for (const Json& odd : {Json(nullptr), Json("text"), Json::array({1})}) {
    EXPECT_EQ(copied_at(odd, "/user/login", "fallback"), "fallback") << odd;
  }
}

TEST(GitHubText, FieldsAreFoundOnlyInObjects) {
  const Json item = Json::parse(R"({"user":{"login":"tev"},"none":null,"list":[1]})");
  ASSERT_NE(field(item, "none"), nullptr);
  EXPECT_TRUE(field(item, "none")->is_null());
  EXPECT_EQ(field(item, "missing"), nullptr);
  EXPECT_EQ(field(Json::array({1}), "0"), nullptr);
  ASSERT_NE(field_at(item, {"user", "login"}), nullptr);
  EXPECT_EQ(*field_at(item, {"user", "login"}), "tev");
  EXPECT_EQ(field_at(item, {"user", "login", "x"}), nullptr);
  EXPECT_EQ(field_at(item, {"list", "0"}), nullptr);
  EXPECT_EQ(field_at(item, {}), &item);
}

}  // namespace
}  // namespace zanvel::github
