#include "core/plugins/tool_schema.h"

#include <gtest/gtest.h>

namespace zanvel::plugins::schema {
namespace {

using Json = nlohmann::json;

TEST(ToModelSchema, Conversions) {
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {R"({"type":"object","properties":{"q":{"type":"string","description":"What to find"}},"required":["q","x"]})",
       R"({"properties":{"q":{"description":"What to find","type":"STRING"}},"required":["q"],"type":"OBJECT"})"},
      {R"({"type":"Integer","minimum":3,"default":4})", R"({"type":"INTEGER"})"},
      {R"({"type":"int"})", R"({"type":"STRING"})"},
      {R"({"type":"null","items":{}})", R"({"items":{"type":"STRING"},"type":"ARRAY"})"},
      {R"({"type":["string","null"],"properties":{}})", R"({"properties":{},"type":"OBJECT"})"},
      {R"({"type":"array"})", R"({"items":{"type":"STRING"},"type":"ARRAY"})"},
      {R"({"items":{"type":"number"}})", R"({"items":{"type":"NUMBER"},"type":"ARRAY"})"},
      {R"({"type":"array","items":7})", R"({"items":{"type":"STRING"},"type":"ARRAY"})"},
      {R"({"type":"object","properties":{"a":"string","b":{}},"required":["a","b",1,"b"]})",
       R"({"properties":{"b":{"type":"STRING"}},"required":["b","b"],"type":"OBJECT"})"},
      {R"({"type":"object","properties":{}, "required":[]})", R"({"properties":{},"type":"OBJECT"})"},
      {R"({"type":"object","required":["a"]})", R"({"type":"OBJECT"})"},
      {R"({"type":"string","enum":["a",1,"b","a"],"format":"x"})", R"({"enum":["a","b","a"],"type":"STRING"})"},
      {R"({"type":"string","enum":[1,2]})", R"({"type":"STRING"})"},
      {R"({"type":"integer","enum":["a"]})", R"({"type":"INTEGER"})"},
      {R"({"description":"","nullable":true})", R"({"description":"","type":"STRING"})"},
      {R"({"description":5})", R"({"type":"STRING"})"},
      {R"(12)", R"({"type":"STRING"})"},
      {R"(null)", R"({"type":"STRING"})"},
      {R"({})", R"({"type":"STRING"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(to_model_schema(Json::parse(c.input)).dump(), c.output);
  }
}

}  // namespace
}  // namespace zanvel::plugins::schema
