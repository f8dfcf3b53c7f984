// The "meeting-tap" self-test: a known sentence (the built-in clip, or the on-device voice when
// the speech packs are in the models folder) goes into a meeting recording as the others track,
// optionally played on the speaker and captured back first ("--loopback" from the speaker's
// monitor, "--input ID --output ID" from the default microphone); the finished recording must
// hold others.wav and a transcript with a keyword of the sentence. Without the packs a stub
// answers the sentence, and a capture must first hold the played clip. Silent when it passes;
// one line on standard error when it fails. The work runs on a blocking thread of the runtime.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::audio::device {
struct DeviceSelection;
}
namespace zanvel::runtime {
class Runtime;
}

namespace zanvel::meeting::selftest {

inline constexpr std::string_view kTapSentence = "The quarterly numbers look strong, so we will hire two engineers.";

struct TapArguments {
  bool loopback = false;
  std::optional<std::string> input;
  std::optional<std::string> output;
  std::filesystem::path models;
};

// The arguments after the test name; the models folder is the first plain one not starting with
// "-", else the speech model cache.
TapArguments read_tap_arguments(const std::vector<std::string>& args);

// The built-in clip as floats.
std::vector<float> tap_clip();

// How well `captured` holds `clip` (both 16 kHz), each taken from its first frame louder than
// the capture's start, 0 to 1: the mean over the clip's loud quarter-second windows of each
// one's best normalised correlation near where the window before it was found, so that a gap
// the sound server put in the capture costs one window.
float clip_match(std::span<const float> captured, std::span<const float> clip);

// The whole test off the runtime's task threads; a failure message, or nothing.
std::expected<void, std::string> tap_worker(runtime::Runtime& runtime, const std::filesystem::path& home,
                                            const std::vector<std::string>& args);

// Plays `samples` (24 kHz) on the pair's render side once its input runs, and captures that
// input from its first loud frame on, for the played length plus a second, within 16 s.
std::expected<std::vector<float>, std::string> play_and_tap(const audio::device::DeviceSelection& pair,
                                                            std::span<const float> samples);

boost::asio::awaitable<bool> run_tap_test(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::meeting::selftest
