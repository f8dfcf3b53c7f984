#include "core/memory/model.h"

#include <gtest/gtest.h>

namespace zanvel::memory::model {
namespace {

nlohmann::json reply_of(nlohmann::json parts) {
  return {{"candidates", {{{"content", {{"role", "model"}, {"parts", std::move(parts)}}}}}}};
}

nlohmann::json text_reply(const std::string& text) { return reply_of({{{"text", text}}}); }

TEST(MemoryModelRequest, HasTheSystemTextOneUserMessageAndAsksForJson) {
  EXPECT_EQ(build_request("sys", "user"),
            nlohmann::json::parse(R"({"systemInstruction":{"parts":[{"text":"sys"}]},)"
                                  R"("contents":[{"role":"user","parts":[{"text":"user"}]}],)"
                                  R"("generationConfig":{"responseMimeType":"application/json"}})"));
}

TEST(MemoryModelReply, FindsTheObjectTheModelWrote) {
  const nlohmann::json want = {{"a", 1}};
  const struct {
    const char* name;
    nlohmann::json reply;
  } cases[] = {
      {"plain", text_reply(R"({"a":1})")},
      {"fenced with a tag", text_reply("```json\n{\"a\":1}\n```")},
      {"prose around", text_reply("Here you go: {\"a\":1} hope it helps")},
      {"thought skipped", reply_of({{{"text", "{\"b\":2}"}, {"thought", true}}, {{"text", "{\"a\":1}"}}})},
      {"array holding an object", text_reply(R"([{"a":1}])")},
  };
  for (const auto& c : cases) {
    auto got = parse_reply(kMemoryModel, c.reply);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, want) << c.name;
  }
}

TEST(MemoryModelReply, ErrorsNameTheModelAndTheReplysLengthOnly) {
  const struct {
    const char* name;
    nlohmann::json reply;
    std::string message;
  } cases[] = {
      {"error message", {{"error", {{"message", "quota"}}}}, "model error: gemini-3.5-flash-lite: quota"},
      {"error without message", {{"error", {{"code", 5}}}}, "model error: gemini-3.5-flash-lite: unknown error"},
      {"no candidates", nlohmann::json::object(), "invalid JSON reply from model gemini-3.5-flash-lite (0 chars)"},
      {"array without object", text_reply(" [1, 2] "), "invalid JSON reply from model gemini-3.5-flash-lite (8 chars)"},
      {"long prose", text_reply(std::string(300, 'p')),
       "invalid JSON reply from model gemini-3.5-flash-lite (300 chars)"},
      {"letters, not bytes", text_reply("\u00e9t\u00e9\nsecret"), "invalid JSON reply from model gemini-3.5-flash-lite (10 chars)"},
  };
  for (const auto& c : cases) {
    auto got = parse_reply(kMemoryModel, c.reply);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message(), c.message) << c.name;
  }
}

}  // namespace
}  // namespace zanvel::memory::model
