#include "core/meeting/tap_selftest.h"

#include <gtest/gtest.h>

#include <random>

#include "audio/device/callbacks/resampler.h"

namespace zanvel::meeting::selftest {
namespace {

std::vector<float> resampled(std::span<const float> samples, std::uint32_t from, std::uint32_t to) {
  audio::LinearResampler resampler(from, to);
  std::vector<float> out;
  for (float sample : samples) resampler.feed(sample, [&out](float made) { out.push_back(made); });
  return out;
}

// The clip as a tap hears it: after `delay` samples of quiet, at `gain`, through the speaker's
// 24 kHz and back to 16 kHz, with a little noise, captured from its first loud frame on.
std::vector<float> heard(std::span<const float> clip, std::size_t delay, float gain) {
  std::vector<float> through = resampled(resampled(clip, 16000, 24000), 24000, 16000);
  std::vector<float> out(delay, 0.0f);
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.002f);
  for (float sample : through) out.push_back(sample * gain + noise(random));
  out.resize(out.size() + 16000, 0.0f);
  return out;
}

TEST(TapClipMatch, ACaptureHoldsTheClipOnlyWhenItCarriesIt) {
  const std::vector<float> clip = tap_clip();
  ASSERT_GT(clip.size(), 40000u);
  std::vector<float> reversed(clip.rbegin(), clip.rend());
  std::vector<float> noise(clip.size());
  std::mt19937 random(3);
  std::normal_distribution<float> spread(0.0f, 0.12f);
  for (float& sample : noise) sample = spread(random);
  // A capture that started late: its first frames are the clip's second syllable on.
  const std::vector<float> late(clip.begin() + 8000, clip.end());
  // A sound server that ran dry a second in: a fifth of a second of silence, then the rest.
  std::vector<float> gap(clip.begin(), clip.begin() + 16000);
  gap.resize(gap.size() + 3200, 0.0f);
  gap.insert(gap.end(), clip.begin() + 16000, clip.end());
  // Two gaps that add up to more than the search reaches from one window.
  std::vector<float> gaps = gap;
  gaps.insert(gaps.begin() + 30000, 4000, 0.0f);
  struct Case {
    const char* name;
    std::vector<float> captured;
    bool holds;
  };
  const Case cases[] = {
      {"the clip itself", clip, true},
      {"quiet, delayed and through the speaker's rate", heard(clip, 4321, 0.2f), true},
      {"loud through the speaker's rate", heard(clip, 0, 1.5f), true},
      {"with a gap", gap, true},
      {"with two gaps", gaps, true},
      {"the clip backwards", reversed, false},
      {"noise as loud as the clip", noise, false},
      {"silence", std::vector<float>(clip.size(), 0.0f), false},
      {"nothing", {}, false},
      {"half a second of it missing at the start", late, false},
  };
  for (const Case& row : cases) {
    const float match = clip_match(row.captured, clip);
    EXPECT_EQ(match >= 0.5f, row.holds) << row.name << ": " << match;
    EXPECT_LE(match, 1.0001f) << row.name;
  }
}

TEST(TapArguments, SwitchesTakeTheirValueAndTheFirstPlainWordIsTheModelsFolder) {
  struct Case {
    std::vector<std::string> args;
    bool loopback;
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::string models;
  };
  const Case cases[] = {
      {{"--loopback", "/m"}, true, std::nullopt, std::nullopt, "/m"},
      {{"--input", "mic", "--output", "spk", "/m", "/other"}, false, "mic", "spk", "/m"},
      {{"-x", "/m", "--input"}, false, std::nullopt, std::nullopt, "/m"},
      {{"--output", "-dash", "--input", "/not-models", "/m"}, false, "/not-models", "-dash", "/m"},
  };
  for (const Case& row : cases) {
    const TapArguments read = read_tap_arguments(row.args);
    EXPECT_EQ(read.loopback, row.loopback) << row.args.front();
    EXPECT_EQ(read.input, row.input) << row.args.front();
    EXPECT_EQ(read.output, row.output) << row.args.front();
    EXPECT_EQ(read.models, row.models) << row.args.front();
  }
}

}  // namespace
}  // namespace zanvel::meeting::selftest
