#include "core/meeting/tap_selftest.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>

#include "audio/device/callbacks/resampler.h"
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
// A capture holds the clip when its quarter-second windows correlate this well on average, the
// first within 0.1 s of the capture's start, each later one from 0.1 s before to 0.3 s after
// where the one before it matched.
constexpr std::size_t kMatchWindow = 4000;
constexpr std::ptrdiff_t kMatchLag = 1600;
constexpr std::ptrdiff_t kMatchSlip = 4800;
constexpr float kLeastClipMatch = 0.5f;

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

// The samples from the first frame louder than the capture's start on.
std::span<const float> from_first_loud(std::span<const float> samples) {
  std::size_t at = 0;
  while (at + kRawFrame <= samples.size() && level(samples.subspan(at, kRawFrame)) <= kCaptureStart) at += kRawFrame;
  return samples.subspan(std::min(at, samples.size()));
}

struct Correlation {
  double value = 0;
  std::ptrdiff_t lag = 0;
};

// The best normalised correlation of `window` with `heard` at `start` plus a lag in [from, to],
// over lags where the window lies wholly inside `heard`.
Correlation best_correlation(std::span<const float> window, std::span<const float> heard, std::ptrdiff_t start,
                             std::ptrdiff_t from, std::ptrdiff_t to) {
  double window_energy = 0;
  for (float sample : window) window_energy += double(sample) * sample;
  Correlation best{0, from};
  const auto size = static_cast<std::ptrdiff_t>(window.size());
  for (std::ptrdiff_t lag = from; lag <= to; ++lag) {
    const std::ptrdiff_t at = start + lag;
    if (at < 0 || at + size > static_cast<std::ptrdiff_t>(heard.size())) continue;
    double product = 0, heard_energy = 0;
    for (std::ptrdiff_t i = 0; i < size; ++i) {
      const double y = heard[at + i];
      product += window[i] * y;
      heard_energy += y * y;
    }
    if (heard_energy <= 0 || window_energy <= 0) continue;
    const double value = product / std::sqrt(heard_energy * window_energy);
    if (value > best.value) best = {value, lag};
  }
  return best;
}

std::filesystem::path default_models() {
  return speech::default_model_cache().value_or(std::filesystem::path(speech::kModelCacheSubfolder));
}

struct Chosen {
  std::vector<float> samples;
  std::shared_ptr<MeetingTranscriber> transcriber;
};

bool asks_live(const TapArguments& arguments) { return arguments.loopback || (arguments.input && arguments.output); }

// Plays `played` (24 kHz) on the asked devices, the default microphone and speaker when both IDs
// are given, else the speaker captured in loopback, and gives what came back (16 kHz).
std::expected<std::vector<float>, std::string> tap_live(const TapArguments& arguments, std::span<const float> played) {
  auto host = audio::system_host();
  if (!host) return std::unexpected(audio::AudioError::stream(host.error()).to_string());
  const bool microphone = arguments.input && arguments.output;
  auto pair = microphone ? audio::device::default_selection(**host) : audio::device::loopback_selection(**host);
  if (pair && microphone) pair = audio::device::check_selection(std::move(*pair), *arguments.input, *arguments.output);
  if (!pair) return std::unexpected(pair.error().to_string());
  return play_and_tap(*pair, played);
}

// The built-in clip at 24 kHz with half a second of silence after it, as the voice's sentence is
// played.
std::vector<float> clip_for_playback(std::span<const float> clip) {
  audio::LinearResampler up(16000, 24000);
  std::vector<float> played;
  played.reserve(clip.size() * 3 / 2 + 12002);
  for (float sample : clip) up.feed(sample, [&played](float out) { played.push_back(out); });
  played.resize(played.size() + 12000, 0.0f);
  return played;
}

// Without the speech packs the clip is played and what comes back must hold it; the stub then
// answers the sentence.
std::expected<Chosen, std::string> clip_audio(const TapArguments& arguments) {
  Chosen chosen{tap_clip(), std::make_shared<FixedSentenceTranscriber>()};
  if (!asks_live(arguments)) return chosen;
  auto tapped = tap_live(arguments, clip_for_playback(chosen.samples));
  if (!tapped) return std::unexpected(tapped.error());
  if (const float match = clip_match(*tapped, chosen.samples); !(match >= kLeastClipMatch)) {
    return std::unexpected(fmt::format("tapped audio does not hold the played clip: match={:.3f}", match));
  }
  chosen.samples = std::move(*tapped);
  return chosen;
}

std::expected<Chosen, std::string> choose_audio(runtime::Runtime& runtime, const TapArguments& arguments) {
  if (speech::models::missing_asr_model(arguments.models)) return clip_audio(arguments);
  auto engines = speech::load_local_speech(arguments.models);
  if (!engines) return std::unexpected(engines.error().message());
  auto spoken = speech::kokoro_synthesize(*engines->tts, std::string(kTapSentence));
  if (!spoken) return std::unexpected(spoken.error().message());
  std::vector<float> played = std::move(spoken->samples);
  played.resize(played.size() + 12000, 0.0f);
  Chosen chosen{{}, std::make_shared<LocalTranscriber>(runtime, speech::SharedSpeech::filled(std::move(*engines)))};
  if (asks_live(arguments)) {
    auto tapped = tap_live(arguments, played);
    if (!tapped) return std::unexpected(tapped.error());
    chosen.samples = std::move(*tapped);
    return chosen;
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

float clip_match(std::span<const float> captured, std::span<const float> clip) {
  const std::span<const float> heard = from_first_loud(captured);
  const std::span<const float> played = from_first_loud(clip);
  double sum = 0;
  int windows = 0;
  std::ptrdiff_t lag = 0;
  for (std::size_t start = 0; start + kMatchWindow <= played.size(); start += kMatchWindow) {
    const std::span<const float> window = played.subspan(start, kMatchWindow);
    if (level(window) <= kCaptureStart) continue;
    // A sound server that ran dry put silence into the capture: later windows come later.
    const std::ptrdiff_t from = lag - kMatchLag;
    const std::ptrdiff_t to = lag + (windows == 0 ? kMatchLag : kMatchSlip);
    const Correlation best = best_correlation(window, heard, static_cast<std::ptrdiff_t>(start), from, to);
    sum += best.value;
    if (best.value > 0) lag = best.lag;
    ++windows;
  }
  return windows == 0 ? 0.0f : static_cast<float>(sum / windows);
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
  // The output starts first: playing before the capture runs would cut the clip's start.
  const auto running = audio::device::wait_capture_started(**devices, deadline);
  if (!running) return std::unexpected(running.error().to_string());
  if (!*running) return std::unexpected(std::string("the capture never started"));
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
