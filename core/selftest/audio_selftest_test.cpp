#include "core/selftest/audio_selftest.h"

#include <gtest/gtest.h>

namespace zanvel::selftest::audio {
namespace {

TEST(AudioSelftest, DeviceLoopRunsOnlyWithBothIdentifiers) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::pair<std::string, std::string>> ids;
  };
  const Case cases[] = {
      {{"--input", "mic", "--output", "spk"}, std::pair{"mic", "spk"}},
      {{"-voice", "Puck", "--output", "spk", "x", "--input", "mic"}, std::pair{"mic", "spk"}},
      {{"--input", "mic"}, std::nullopt},
      {{"--output", "spk", "--input"}, std::nullopt},              // a flag given last ends the scan
      {{"--input", "--output", "spk"}, std::nullopt},              // "--output" is the input's value
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto ids = device_ids(c.args);
    ASSERT_EQ(ids.has_value(), c.ids.has_value()) << ::testing::PrintToString(c.args);
    if (ids) {
      EXPECT_EQ(ids->input, c.ids->first);
      EXPECT_EQ(ids->output, c.ids->second);
    }
  }
}

TEST(AudioSelftest, OfflinePartPassesOnTheStoredClips) { EXPECT_EQ(run_offline(), std::nullopt); }

}  // namespace
}  // namespace zanvel::selftest::audio
