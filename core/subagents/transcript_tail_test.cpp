#include "core/subagents/transcript_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/agent_bridge/selftest.h"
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

// Turns are looked for on the raw bytes before any line is parsed: every way of writing one
// must still be found, once, among lines of other records.
TEST(ReadTranscriptTail, FindsTurnsHoweverTheLineIsWritten) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<Json> expected;
  };
  const std::vector<Case> cases = {
      {"compact", R"({"role":"user","content":"hi"})", message("user", "hi")},
      {"spaces around the colon", R"({ "role" : "assistant" , "content" : "hi" })", message("assistant", "hi")},
      {"tabs after the colon", "{\"role\":\t\"user\",\t\"content\":\"hi\"}", message("user", "hi")},
      {"role after the content", R"({"content":"hi","role":"assistant"})", message("assistant", "hi")},
      {"nested and last",
       R"({"type":"message","message":{"content":[{"type":"text","text":"hi"}],"role":"assistant"}})",
       message("assistant", "hi")},
      {"role key inside a part first",
       R"({"message":{"content":[{"type":"text","text":"hi","role":"tool"}],"role":"user"}})", message("user", "hi")},
      {"other role key before the turn", R"({"meta":{"role":"system"},"message":{"role":"assistant","content":"hi"}})",
       message("assistant", "hi")},
      {"escaped quotes and backslash in the text", R"({"role":"user","content":"say \"role\" \\ \"user\""})",
       message("user", R"(say "role" \ "user")")},
      {"unicode escapes in the text", R"({"role":"user","content":"caf\u00e9 \ud83d\ude00"})",
       message("user", "caf\u00e9 \U0001F600")},
      {"turn only inside a string", R"({"type":"custom","data":"{\"role\":\"user\",\"content\":\"hi\"}"})",
       std::nullopt},
      {"system turn", R"({"role":"system","content":"hi","note":"user"})", std::nullopt},
  };
  const std::string noise = R"({"type":"custom","data":"nnnn"})";
  for (const Case& c : cases) {
    for (const char* end : {"\n", "\r\n"}) {
      ScratchDir dir;
      for (const std::string& text : {noise + end + c.line + end + noise + end, noise + end + c.line}) {
        auto turns = read_transcript_tail(dir.write("t.jsonl", text).string(), 6);
        const std::vector<Json> expected = c.expected ? std::vector<Json>{*c.expected} : std::vector<Json>{};
        EXPECT_EQ(turns, expected) << c.name << (text.ends_with(c.line) ? ", last line" : "") << ", end "
                                   << (end[0] == '\r' ? "CRLF" : "LF");
      }
    }
  }
}

// A window's first line may be cut; the cut part is no turn even where it parses as one.
TEST(ReadTranscriptTail, DropsTheLineCutByTheWindowStart) {
  ScratchDir dir;
  const std::string cut_turn = R"({"role":"user","content":"cut"})";
  const std::string last = line({{"role", "assistant"}, {"content", "last"}});
  const std::string cut_line = R"({"type":"custom","data":"x"} )" + cut_turn + "\n";
  // Noise that brings the first window's start onto the cut turn.
  const std::string filler_head = R"({"type":"custom","data":")";
  const std::size_t filler_size = 262'144 - cut_turn.size() - 1 - last.size();
  const std::string filler = filler_head + std::string(filler_size - filler_head.size() - 3, 'z') + "\"}\n";
  const std::string text = line({{"role", "user"}, {"content", "first"}}) + cut_line + filler + last;
  ASSERT_EQ(text.substr(text.size() - 262'144, cut_turn.size()), cut_turn);
  auto turns = read_transcript_tail(dir.write("t.jsonl", text).string(), 2);
  EXPECT_EQ(turns, (std::vector<Json>{message("user", "first"), message("assistant", "last")}));
}

TEST(ReadTranscriptTail, RefusesFifoWithoutBlocking) {
  ScratchDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(read_transcript_tail(fifo.string(), 6).empty());
}

// Three turns before 422,400 bytes of noise: past the first window, so the reader must widen.
TEST(ReadTranscriptTail, BridgeFixtureGivesItsThreeTurns) {
  ScratchDir dir;
  const std::string fixture = agent_bridge::selftest::transcript_fixture();
  ASSERT_EQ(fixture.size(), 423'717u);
  ASSERT_NE(fixture.back(), '\n');
  const auto path = dir.write("ab-transcript.jsonl", fixture);
  auto turns = read_transcript_tail(path.string(), 6);
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns[0], message("user", "Pick a lane"));
  EXPECT_EQ(turns[1], message("assistant", std::string(499, 'a') + "\u2026"));
  EXPECT_EQ(turns[2], message("assistant", "Asked: Which lane?"));
  auto last = read_transcript_tail(path.string(), 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0]["text"], "Asked: Which lane?");
}

void append(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

TEST(ReadTranscriptTail, GrowingFileShowsEachLineOnceItIsWhole) {
  ScratchDir dir;
  const auto path = dir.write("t.jsonl", agent_bridge::selftest::transcript_fixture());
  const std::string reply = Json{{"message", {{"content", "Take the left lane"}, {"role", "assistant"}}}}.dump();
  auto texts = [&] {
    std::vector<std::string> out;
    for (const Json& turn : read_transcript_tail(path.string(), 6)) out.push_back(turn["text"]);
    return out;
  };
  // A line cut short of its last braces is no turn yet.
  const std::size_t cut = reply.size() - 2;
  append(path, "\n" + reply.substr(0, cut));
  EXPECT_EQ(texts().size(), 3u);
  // The whole line is, with or without its line feed.
  append(path, reply.substr(cut));
  EXPECT_EQ(texts().back(), "Take the left lane");
  append(path, "\n");
  EXPECT_EQ(texts().back(), "Take the left lane");
  // More noise pushes the turns further back; the reader widens again.
  for (int i = 0; i < 300; ++i) append(path, R"({"type":"custom","data":")" + std::string(1000, 'x') + "\"}\n");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Pick a lane", std::string(499, 'a') + "\u2026", "Asked: Which lane?",
                                               "Take the left lane"}));
}

TEST(ReadTranscriptTail, ReadsBesideAWriterWithoutTornTurns) {
  ScratchDir dir;
  const auto path = dir.write("t.jsonl", "");
  constexpr int kTurns = 300;
  std::atomic<bool> written{false};
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    for (int i = 0; i < kTurns; ++i) {
      const std::string text = line({{"role", "user"}, {"content", std::to_string(i)}});
      // Two writes a line, so that readers also meet half lines.
      const std::size_t half = text.size() / 2;
      EXPECT_EQ(::write(fd, text.data(), half), static_cast<ssize_t>(half));
      EXPECT_EQ(::write(fd, text.data() + half, text.size() - half), static_cast<ssize_t>(text.size() - half));
    }
    ::close(fd);
    written = true;
  });
  int newest = -1;
  bool ordered = true;
  while (!written.load()) {
    auto turns = read_transcript_tail(path.string(), 6);
    for (std::size_t i = 0; i < turns.size(); ++i) {
      const int value = std::stoi(turns[i]["text"].get<std::string>());
      // Consecutive within a read, never going back between reads.
      if (i > 0 && value != std::stoi(turns[i - 1]["text"].get<std::string>()) + 1) ordered = false;
      if (i + 1 == turns.size()) {
        if (value < newest) ordered = false;
        newest = value;
      }
    }
  }
  writer.join();
  EXPECT_TRUE(ordered);
  auto last = read_transcript_tail(path.string(), 6);
  ASSERT_EQ(last.size(), 6u);
  EXPECT_EQ(last.back()["text"], std::to_string(kTurns - 1));
}

}  // namespace
}  // namespace zanvel::subagents
