#include "core/agent/talk_over.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zanvel::agent::talk_over {
namespace {

// `bytes` of 16-bit PCM holding a square wave of amplitude `value` (level = 6 x |value| / 32768).
std::vector<std::uint8_t> pcm(std::size_t bytes, std::int16_t value) {
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    auto sample = static_cast<std::uint16_t>((i / 2) % 2 == 0 ? value : -value);
    out[i] = static_cast<std::uint8_t>(sample & 0xFF);
    out[i + 1] = static_cast<std::uint8_t>(sample >> 8);
  }
  return out;
}

TEST(AppendAudio, EvaluatesEveryHalfSecondAndReturnsTheLastThreeSeconds) {
  TalkOverState state;
  // 0.06 x 32768 / 6 = 327.68: 327 is quiet enough, 328 loud.
  EXPECT_FALSE(append_audio(state, pcm(15'998, 328)));
  EXPECT_EQ(state.pending.size(), 15'998u);
  auto loud = append_audio(state, pcm(2, 328));
  ASSERT_TRUE(loud);
  EXPECT_EQ(loud->size(), 8'000u);  // the whole window, shorter than 3 s
  EXPECT_TRUE(state.pending.empty());
  EXPECT_FALSE(append_audio(state, pcm(16'000, 327)));  // quiet: evaluated, emptied, no check
  EXPECT_TRUE(state.pending.empty());
  for (int i = 0; i < 8; ++i) append_audio(state, pcm(16'000, 10));
  EXPECT_EQ(state.window.size(), kWindowBytes);
  std::vector<std::uint8_t> last = pcm(16'000, 20'000);
  auto samples = append_audio(state, last);
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 48'000u);
  EXPECT_FLOAT_EQ(samples->back(), -20'000.0f / 32768.0f);
  EXPECT_FLOAT_EQ(samples->front(), 10.0f / 32768.0f);
}

TEST(IsNewSpeech, NeedsTwoNewWordsAndALowSimilarity) {
  const char* reply = "Here is a longer answer, so the echo canceller can learn this room.";
  struct Case {
    const char* heard;
    const char* reply;
    bool is_new;
  };
  const Case cases[] = {
      {"stop", reply, false},                              // one new word is never enough
      {"stop stop", reply, true},                          // the same word twice counts twice
      {"Stop, what is two plus two?", reply, true},
      {"THE ECHO canceller, can learn", reply, false},     // all her words
      {"answer so the echo cancelor can", reply, false},   // one new word only
      {"zz echocancellercanlearn zz", reply, false},       // two new words but close to her reply
      {"two words", "", true},                             // an empty reply: every word is new
      {"!!! ...", reply, false},                           // no words at all
  };
  for (const Case& c : cases) EXPECT_EQ(is_new_speech(c.heard, c.reply), c.is_new) << c.heard;
}

TEST(IsNewSpeech, ComparesOnlyTheLastThousandCharactersOfTheReply) {
  // Two words new as words, whose letters run together in the reply: similar where that run is
  // inside the last 1000 characters, new where it lies before them.
  const std::string heard = "abcdefgh ijklmnop";
  const std::string filler(995, 'x');
  EXPECT_FALSE(is_new_speech(heard, filler + " abcdefghijklmnop"));
  EXPECT_TRUE(is_new_speech(heard, "abcdefghijklmnop " + filler + filler));
}

TEST(TextSimilarity, BestStretchEditDistance) {
  struct Case {
    const char* a;
    const char* b;
    double score;
  };
  const Case cases[] = {
      {"Echo canceller", "so the ECHO-CANCELLER can learn", 1.0},  // verbatim, case and spaces aside
      {"...", "anything", 1.0},                                     // nothing to compare
      {"two words", "", 0.0},
      {"abcd", "xxabxdxx", 0.75},                                   // one substitution in four
      {"abcd", "abd", 0.75},                                        // one deletion
      {"\xC3\x84pfel", "\xC3\xA4PFEL", 1.0},                        // full lower case
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(text_similarity(c.a, c.b), c.score) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace zanvel::agent::talk_over
