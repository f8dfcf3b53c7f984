#include "core/meeting/tap_selftest.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>

#include "audio/device/devices.h"
#include "audio/pcm.h"
#include "audio/portaudio/portaudio_host.h"
#include "core/meeting/local_transcriber.h"
#include "core/meeting/recording.h"
#include "core/runtime/runtime.h"
#include "core/speech/local_speech.h"
#include "core/speech/model_packs.h"
#include "core/speech/recognition.h"
#include "core/util/text.h"
#include "core/writer/dictation.h"

namespace zanvel::embedded {
extern const std::span<const std::uint8_t> meeting_tap_clip;
}

namespace zanvel::meeting::selftest {
namespace {

using namespace std::chrono_literals;

constexpr float kQuietestTap = 0.003f;
constexpr float kCaptureStart = 0.005f;
constexpr std::size_t kRawFrame = 160;

class FixedSentenceTranscriber final : public MeetingTranscriber {
 public:
  boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float> samples) override {
    co_return samples.empty() ? std::string() : std::string(kTapSentence);
  }
};

float level(std::span<const float> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (float sample : samples) sum += double(sample) * sample;
  return static_cast<float>(std::sqrt(sum / double(samples.size())));
}

std::filesystem::path default_models() {
  return speech::default_model_cache().value_or(std::filesystem::path(speech::kModelCacheSubfolder));
}

struct Chosen {
  std::vector<float> samples;
  std::shared_ptr<MeetingTranscriber> transcriber;
};

std::expected<Chosen, std::string> captured_with(std::expected<audio::device::DeviceSelection, audio::AudioError> pair,
                                                 std::span<const float> spoken, Chosen chosen) {
  if (!pair) return std::unexpected(pair.error().to_string());
  auto tapped = play_and_tap(*pair, spoken);
  if (!tapped) return std::unexpected(tapped.error());
  chosen.samples = std::move(*tapped);
  return chosen;
}

std::expected<Chosen, std::string> choose_audio(runtime::Runtime& runtime, const TapArguments& arguments) {
  const bool live = arguments.loopback || arguments.input;
  if (auto missing = speech::models::asr_model_present(arguments.models)) {
    if (live) return std::unexpected("missing speech models in " + arguments.models.string() + " for live meeting-tap");
    return Chosen{tap_clip(), std::make_shared<FixedSentenceTranscriber>()};
  }
  auto engines = speech::load_local_speech(arguments.models);
  if (!engines) return std::unexpected(engines.error().message());
  auto spoken = speech::kokoro_synthesize(*engines->tts, std::string(kTapSentence));
  if (!spoken) return std::unexpected(spoken.error().message());
  std::vector<float> played = std::move(spoken->samples);
  played.resize(played.size() + 12000, 0.0f);
  Chosen chosen{{}, std::make_shared<LocalTranscriber>(runtime, speech::SharedSpeech::filled(std::move(*engines)))};
  if (arguments.input && arguments.output) {
    auto host = audio::system_host();
    if (!host) return std::unexpected(audio::AudioError::stream(host.error()).to_string());
    auto pair = audio::device::default_selection(**host);
    if (pair) pair = audio::device::check_selection(std::move(*pair), *arguments.input, *arguments.output);
    return captured_with(std::move(pair), played, std::move(chosen));
  }
  if (arguments.loopback) {
    auto host = audio::system_host();
    if (!host) return std::unexpected(audio::AudioError::stream(host.error()).to_string());
    return captured_with(audio::device::loopback_selection(**host), played, std::move(chosen));
  }
  chosen.samples = writer::dictation::downsample_3_to_2(played);
  return chosen;
}

}  // namespace

TapArguments read_tap_arguments(const std::vector<std::string>& args) {
  TapArguments read;
  std::vector<std::string> plain;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    if (arg == "--loopback") {
      read.loopback = true;
    } else if (arg == "--input" || arg == "--output") {
      if (at + 1 >= args.size()) continue;
      (arg == "--input" ? read.input : read.output) = args[++at];
    } else {
      plain.push_back(arg);
    }
  }
  read.models = default_models();
  for (const std::string& arg : plain) {
    if (!arg.starts_with("-")) {
      read.models = arg;
      break;
    }
  }
  return read;
}

std::vector<float> tap_clip() { return audio::pcm16_to_f32(embedded::meeting_tap_clip); }

std::expected<std::vector<float>, std::string> play_and_tap(const audio::device::DeviceSelection& pair,
                                                            std::span<const float> samples) {
  auto host = audio::system_host();
  if (!host) return std::unexpected(audio::AudioError::stream(host.error()).to_string());
  auto devices = audio::device::open_devices(*host, pair);
  if (!devices) return std::unexpected(devices.error().to_string());
  const std::size_t goal = samples.size() * 2 / 3 + 16000;
  const auto deadline = std::chrono::steady_clock::now() + 16s;
  std::size_t played = 0;
  bool started = false;
  std::vector<float> captured;
  while (played < samples.size() || captured.size() < goal) {
    if (std::chrono::steady_clock::now() >= deadline) break;
    if (played < samples.size()) {
      auto taken = (*devices)->push_playback(samples.subspan(played));
      if (!taken) return std::unexpected(taken.error().to_string());
      played += *taken;
    }
    auto frame = (*devices)->recv_frame_timeout(50ms);
    if (!frame) return std::unexpected(frame.error().to_string());
    if (!*frame) continue;
    const std::span<const float> raw((*frame)->raw.data(), std::min(kRawFrame, (*frame)->raw.size()));
    if (!started && level(raw) <= kCaptureStart) continue;
    started = true;
    captured.insert(captured.end(), raw.begin(), raw.end());
  }
  devices->reset();
  if (captured.empty()) return std::unexpected(std::string("no samples captured from system audio tap"));
  return captured;
}

std::expected<void, std::string> tap_worker(runtime::Runtime& runtime, const std::filesystem::path& home,
                                            const std::vector<std::string>& args) {
  const TapArguments arguments = read_tap_arguments(args);
  auto chosen = choose_audio(runtime, arguments);
  if (!chosen) return std::unexpected(chosen.error());
  if (const float rms = level(chosen->samples); !(rms > kQuietestTap)) {
    return std::unexpected(fmt::format("tapped audio too quiet: rms={:.5f}", rms));
  }
  const std::filesystem::path folder = home / "meeting-tap-selftest";
  auto recording = recording::open_recording(runtime.executor(), folder, 1.0, chosen->transcriber);
  if (!recording) return std::unexpected(recording.error().message());
  recording::push_samples(**recording, MeetingTrack::Others, chosen->samples);
  recording::push_samples(**recording, MeetingTrack::Others, std::vector<float>(32000, 0.0f));
  const auto segments = runtime.block_on(recording::record(**recording));
  std::string transcript;
  for (const auto& segment : segments) transcript += (transcript.empty() ? "" : " ") + segment.text;
  transcript = util::ascii_lower(transcript);
  std::error_code error;
  if (!std::filesystem::is_regular_file(folder / "others.wav", error)) {
    return std::unexpected(std::string("meeting-tap did not write others.wav"));
  }
  if (transcript.find("quarterly") != std::string::npos || transcript.find("engineers") != std::string::npos) return {};
  return std::unexpected("unexpected transcript: '" + transcript + "'");
}

boost::asio::awaitable<bool> run_tap_test(::zanvel::selftest::SelftestContext context) {
  runtime::Runtime& runtime = *context.runtime;
  auto worker = [&runtime, home = context.home, args = context.args] { return tap_worker(runtime, home, args); };
  std::expected<void, std::string> outcome;
  try {
    outcome = co_await runtime.spawn_blocking(std::move(worker));
  } catch (const std::exception& error) {
    std::cerr << "meeting-tap selftest worker failed: " << error.what() << std::endl;
    co_return false;
  }
  if (!outcome) {
    std::cerr << "meeting-tap selftest failed: " << outcome.error() << std::endl;
    co_return false;
  }
  co_return true;
}

}  // namespace zanvel::meeting::selftest
