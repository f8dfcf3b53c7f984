#include "core/subagents/transcript_tail.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::subagents {
namespace {

using Json = nlohmann::json;
using util::testing::ScratchDir;

std::string line(const Json& value) { return value.dump() + "\n"; }

Json message(const std::string& role, const std::string& text) { return {{"role", role}, {"text", text}}; }

TEST(TranscriptMessage, ReadsEntryShapes) {
  struct Case {
    const char* name;
    Json line;
    std::optional<Json> expected;
  };
  const Json ask = {{"type", "toolCall"},
                    {"arguments", {{"questions", Json::array({{{"question", "Which lane?"}}, {{"question", "Why?"}}})}}}};
  const std::vector<Case> cases = {
      {"nested message", {{"message", {{"role", "user"}, {"content", "hi"}}}}, message("user", "hi")},
      {"message not an object", {{"message", "x"}, {"role", "user"}, {"content", "hi"}}, std::nullopt},
      {"system role", {{"role", "system"}, {"content", "hi"}}, std::nullopt},
      {"role in other case", {{"role", "User"}, {"content", "hi"}}, std::nullopt},
      {"scrubbed content",
       {{"role", "user"}, {"content", "<system-reminder>x</system-reminder>Pick a lane"}},
       message("user", "Pick a lane")},
      {"thinking and tool call",
       {{"role", "assistant"}, {"content", Json::array({{{"type", "thinking"}, {"text", "t"}}, ask})}},
       message("assistant", "Asked: Which lane? Why?")},
      {"text part and tool part",
       {{"role", "assistant"}, {"content", Json::array({{{"type", "text"}, {"text", "A"}}, ask})}},
       message("assistant", "A\nAsked: Which lane? Why?")},
      {"text member", {{"role", "assistant"}, {"text", "plain"}}, message("assistant", "plain")},
      {"empty after scrub", {{"role", "assistant"}, {"content", ""}}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transcript_message(c.line.dump()), c.expected) << c.name;
  }
  EXPECT_EQ(transcript_message("{not json"), std::nullopt);
}

TEST(TranscriptMessage, LongTextKeeps499CharactersAndEllipsis) {
  auto got = transcript_message(Json{{"role", "assistant"}, {"content", std::string(1000, 'e')}}.dump());
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["text"], std::string(499, 'e') + "\u2026");
}

TEST(ReadTranscriptTail, EmptyMissingAndZeroCount) {
  ScratchDir dir;
  auto path = dir.write("t.jsonl", line({{"role", "user"}, {"content", "a"}}));
  EXPECT_TRUE(read_transcript_tail("", 6).empty());
  EXPECT_TRUE(read_transcript_tail((dir / "missing").string(), 6).empty());
  EXPECT_TRUE(read_transcript_tail(path.string(), 0).empty());
}

TEST(ReadTranscriptTail, SmallFileKeepsFirstLineAndLastCount) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 5; ++i) {
    text += line({{"role", i % 2 ? "assistant" : "user"}, {"content", std::to_string(i)}});
  }
  text += "{\"role\":\"user\",\"content\":\"half";
  auto path = dir.write("t.jsonl", text);
  auto messages = read_transcript_tail(path.string(), 3);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0]["text"], "2");
  EXPECT_EQ(messages[2]["text"], "4");
  EXPECT_EQ(read_transcript_tail(path.string(), 10).front()["text"], "0");
}

TEST(ReadTranscriptTail, WidensPastLinesOfAnotherShape) {
  ScratchDir dir;
  std::string text = line({{"role", "user"}, {"content", "one"}}) +
                     line({{"role", "assistant"}, {"content", "two"}}) +
                     line({{"role", "user"}, {"content", "three"}});
  for (int i = 0; i < 400; ++i) {
    text += line({{"type", "custom"}, {"data", std::string(1000, 'z')}});
  }
  auto path = dir.write("t.jsonl", text);
  auto messages = read_transcript_tail(path.string(), 6);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0]["text"], "one");
  EXPECT_EQ(messages[2]["text"], "three");
}

TEST(ReadTranscriptTail, RefusesFifoWithoutBlocking) {
  ScratchDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(read_transcript_tail(fifo.string(), 6).empty());
}

}  // namespace
}  // namespace zanvel::subagents
