#include "core/agent/selftest/scenario_values.h"

#include <gtest/gtest.h>

namespace zanvel::agent::selftest {
namespace {

std::vector<std::int16_t> samples_of(const std::vector<std::uint8_t>& pcm) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
  }
  return samples;
}

TEST(TonePcm, SquareWaveOfEightSampleBlocks) {
  const struct {
    std::size_t bytes;
    std::size_t samples;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {32, 16}, {33, 16}, {3200, 1600}, {16000, 8000}};
  for (const auto& c : cases) {
    const auto pcm = tone_pcm(c.bytes);
    ASSERT_EQ(pcm.size(), c.samples * 2) << c.bytes;
    const auto samples = samples_of(pcm);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i], (i / 8) % 2 == 0 ? 8000 : -8000) << c.bytes << " at sample " << i;
    }
  }
  EXPECT_EQ(tone_pcm(2), (std::vector<std::uint8_t>{0x40, 0x1F}));
  EXPECT_EQ(tone_pcm(18)[16], 0xC0);
  EXPECT_EQ(tone_pcm(18)[17], 0xE0);
}

TEST(SentenceKeys, PiecesBetweenSeparators) {
  const struct {
    std::string text;
    std::vector<std::string> keys;
  } cases[] = {
      {"hello. hello!", {"hello", "hello"}},
      {".!?..", {}},
      {"", {}},
      {"two plus two is four. ok?", {"twoplustwoisfour", "ok"}},
      {"no separator at the end", {"noseparatorattheend"}},
      {"ça va, 42 fois! 東京です。", {"çava42fois", "東京です"}},
      {"end...  ", {"end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(sentence_keys(c.text, '.', '!', '?'), c.keys) << c.text;
}

TEST(AgentEventEq, SameKindAndContents) {
  const struct {
    AgentNotice a;
    AgentNotice b;
    bool equal;
  } cases[] = {
      {notice::ConversationEnded{"you closed it"}, notice::ConversationEnded{"you closed it"}, true},
      {notice::ConversationEnded{"you closed it"}, notice::ConversationEnded{"you closed it "}, false},
      {notice::ConversationEnded{"x"}, notice::Failed{"x"}, false},
      {notice::Exchange{"a", "b"}, notice::Exchange{"a", "b"}, true},
      {notice::Exchange{"a", "b"}, notice::Exchange{"b", "a"}, false},
      {notice::SessionReady{true}, notice::SessionReady{false}, false},
      {notice::FirstSoundLatency{5}, notice::FirstSoundLatency{5}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(agent_event_eq(c.a, c.b), c.equal) << c.a.index() << " " << c.b.index();
}

}  // namespace
}  // namespace zanvel::agent::selftest
