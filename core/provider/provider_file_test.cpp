#include "core/provider/provider_file.h"

#include <gtest/gtest.h>

namespace zanvel::provider::provider_file {
namespace {

TEST(ProviderFile, ValidShapes) {
  struct Case {
    std::string text;
    ProviderSettings expected;
    bool holds_keys;
  } cases[] = {
      {"{}", {}, false},
      {" \n{\"backend\":\"openai\",\"theme\":123}\t", {.backend = ProviderBackend::OpenAI}, false},
      {R"({"geminiKey":"g","chatModel":"c"})", {.gemini_key = "g", .chat_model = "c"}, true},
      {R"(["gemini","","t","u"])", {.backend = ProviderBackend::Gemini, .text_key = "t", .base_url = "u"}, true},
      {"[]", {}, false},
      {R"({"backend":"custom","baseURL":" x ","liveModel":"l"})",
       {.backend = ProviderBackend::Custom, .base_url = " x ", .live_model = "l"}, false},
  };
  for (const Case& c : cases) {
    auto read = parse(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(read->settings, c.expected) << c.text;
    EXPECT_EQ(read->holds_keys, c.holds_keys) << c.text;
  }
}

TEST(ProviderFile, InvalidShapes) {
  for (std::string text : {R"({"geminiKey":"a","geminiKey":"b"})", R"({"backend":"Gemini"})",
                           R"({"chatModel":null})", R"({"backend":1})", R"("cloud")", "{} x", "",
                           R"(["cloud","","","","","","",""])", R"([1])"}) {
    EXPECT_FALSE(parse(text)) << text;
  }
}

TEST(ProviderFile, WritesCompactWithoutKeys) {
  ProviderSettings settings{.backend = ProviderBackend::OpenAI, .gemini_key = "secret-g", .text_key = "secret-t",
                            .base_url = "b", .chat_model = "c", .fast_model = "f", .live_model = "l"};
  EXPECT_EQ(write(settings),
            R"({"backend":"openai","baseURL":"b","chatModel":"c","fastModel":"f","liveModel":"l"})");
  EXPECT_EQ(write({}), R"({"backend":"cloud","baseURL":"","chatModel":"","fastModel":"","liveModel":""})");
}

}  // namespace
}  // namespace zanvel::provider::provider_file
