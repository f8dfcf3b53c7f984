#include "core/tools/declaration.h"

#include <gtest/gtest.h>

namespace zanvel::tools::declarations {
namespace {

TEST(DeclareTool, ParametersFollowTheProperties) {
  EXPECT_EQ(declare_tool("t", "d", {}, {}), (nlohmann::json{{"name", "t"}, {"description", "d"}}));
  EXPECT_EQ(declare_tool("t", "d", {{"a", property_schema("A", "STRING")}}, {})["parameters"],
            (nlohmann::json{{"type", "OBJECT"},
                            {"properties", {{"a", {{"type", "STRING"}, {"description", "A"}}}}},
                            {"required", nlohmann::json::array()}}));
  EXPECT_EQ(declare_tool("t", "d",
                         {{"b", property_schema("B", "NUMBER")}, {"a", property_schema("A", "NUMBER")}},
                         {"b", "a"})["parameters"]["required"],
            (nlohmann::json{"b", "a"}));
}

TEST(DeclareCompactTool, AlwaysHasParameters) {
  EXPECT_EQ(declare_compact_tool("t", "d", {}, {})["parameters"],
            (nlohmann::json{{"type", "OBJECT"},
                            {"properties", nlohmann::json::object()},
                            {"required", nlohmann::json::array()}}));
  EXPECT_EQ(declare_compact_tool("t", "d", {{"n", "INTEGER"}}, {"n"})["parameters"],
            (nlohmann::json{{"type", "OBJECT"},
                            {"properties", {{"n", {{"type", "INTEGER"}}}}},
                            {"required", {"n"}}}));
}

TEST(Declarations, KeysComeOutInByteOrder) {
  const auto text = declare_tool("t", "d", {{"z", property_schema("Z", "STRING")}}, {}).dump();
  EXPECT_EQ(text,
            R"({"description":"d","name":"t","parameters":{"properties":{"z":{"description":"Z",)"
            R"("type":"STRING"}},"required":[],"type":"OBJECT"}})");
}

TEST(PlatformWords, RowsByPlatform) {
  EXPECT_EQ(platform_words(HostPlatform::PC).projects_folder, "%USERPROFILE%\\projects");
  EXPECT_EQ(platform_words(HostPlatform::Mac).projects_folder, "~/projects");
  EXPECT_EQ(platform_words(HostPlatform::Linux).projects_folder, "~/projects");
  EXPECT_EQ(platform_words(HostPlatform::Linux).platform_word, "computer");
  EXPECT_EQ(platform_words(HostPlatform::Linux).shell, "bash");
  EXPECT_EQ(platform_words(HostPlatform::Mac).talk_key, "right Option");
  EXPECT_EQ(platform_words(HostPlatform::PC).operating_system, "Windows");
}

}  // namespace
}  // namespace zanvel::tools::declarations
