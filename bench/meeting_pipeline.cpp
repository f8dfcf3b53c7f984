// Measures a 10-minute two-track meeting through the recording: the pushes of 100 ms chunks of
// both tracks, the end (`record`) and the transcription of every segment, beside the speech
// engine's bare calls on the same segments. The engine is the on-device recogniser when the
// speech packs are in the model cache, else its scripted double (a 64-tap filter over the
// samples, a fixed cost a sample like a recogniser's).
// Goals: pipeline / bare calls at most 1.1x; the pushes at most 1% of the audio's real time.
// Exits 1 when a goal is missed.
#include "bench/verdict.h"
#include "core/meeting/local_transcriber.h"
#include "core/meeting/recording.h"
#include "core/runtime/runtime.h"
#include "core/speech/local_speech.h"
#include "core/speech/model_packs.h"
#include "core/util/scratch_folder.h"
#include "core/writer/dictation.h"

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

namespace fs = std::filesystem;
using namespace zanvel;
using Clock = std::chrono::steady_clock;

constexpr double kMinutes = 10;
constexpr std::size_t kChunk = 1600;

// Turns of 4 s speech and 1 s quiet, the two sides taking turns: a 10-minute call.
std::array<std::vector<float>, 2> call_tracks() {
  const std::size_t total = static_cast<std::size_t>(kMinutes * 60 * 16000);
  std::array<std::vector<float>, 2> tracks{std::vector<float>(total, 0.0f), std::vector<float>(total, 0.0f)};
  for (std::size_t turn = 0; turn * 80000 < total; ++turn) {
    auto& track = tracks[turn % 2];
    for (std::size_t i = 0; i < 64000 && turn * 80000 + i < total; ++i) {
      const double t = double(i) / 16000;
      track[turn * 80000 + i] = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 180 * t) *
                                                    (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t)));
    }
  }
  return tracks;
}

// The engine's bare call on one segment.
using Engine = std::function<std::expected<std::string, std::string>(std::span<const float>)>;

std::expected<std::string, std::string> scripted_engine(std::span<const float> samples) {
  static const std::array<float, 64> taps = [] {
    std::array<float, 64> made{};
    for (std::size_t i = 0; i < made.size(); ++i) made[i] = 1.0f / float(i + 1);
    return made;
  }();
  double energy = 0;
  for (std::size_t i = taps.size(); i < samples.size(); ++i) {
    float out = 0;
    for (std::size_t k = 0; k < taps.size(); ++k) out += taps[k] * samples[i - k];
    energy += double(out) * out;
  }
  return energy > 0 ? std::string("words") : std::string();
}

class EngineTranscriber final : public meeting::MeetingTranscriber {
 public:
  explicit EngineTranscriber(Engine engine) : engine_(std::move(engine)) {}
  boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float> samples) override {
    co_return engine_(samples);
  }

 private:
  Engine engine_;
};

// The segments the recording cuts from the tracks, as their samples.
std::vector<std::vector<float>> segments_of(const std::array<std::vector<float>, 2>& tracks, const fs::path& folder) {
  std::vector<std::vector<float>> segments;
  for (std::size_t side = 0; side < 2; ++side) {
    auto track = meeting::recording::open_track(folder / "cut.wav", side == 0 ? meeting::recording::kMeThreshold
                                                                               : meeting::recording::kOthersThreshold);
    if (!track) continue;
    for (std::size_t at = 0; at < tracks[side].size(); at += kChunk) {
      for (auto& cut : meeting::recording::feed_track(*track, std::span(tracks[side]).subspan(at, kChunk))) {
        segments.push_back(std::move(cut.samples));
      }
    }
    if (auto last = meeting::recording::take_last_segment(*track)) segments.push_back(std::move(last->samples));
    meeting::recording::close_track(*track);
  }
  return segments;
}

}  // namespace

int main() {
  auto scratch = util::ScratchFolder::create_temporary("zanvel-meeting-pipeline-");
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  if (!scratch || !runtime) {
    fmt::print(stderr, "meeting_pipeline: no scratch folder or runtime\n");
    return 2;
  }
  const auto cache = speech::default_model_cache().value_or(fs::path(speech::kModelCacheSubfolder));
  std::shared_ptr<meeting::MeetingTranscriber> transcriber;
  Engine bare_engine;
  if (!speech::models::missing_asr_model(cache)) {
    auto engines = speech::load_local_speech(cache);
    if (!engines) {
      fmt::print(stderr, "meeting_pipeline: {}\n", engines.error().message());
      return 2;
    }
    auto shared = speech::SharedSpeech::filled(std::move(*engines));
    transcriber = std::make_shared<meeting::LocalTranscriber>(**runtime, shared);
    bare_engine = [shared](std::span<const float> samples) -> std::expected<std::string, std::string> {
      auto text = writer::dictation::transcribe_locked(*shared, samples);
      if (!text) return std::unexpected(text.error().message());
      return std::move(*text);
    };
    fmt::print("engine: the on-device recogniser\n");
  } else {
    transcriber = std::make_shared<EngineTranscriber>(scripted_engine);
    bare_engine = scripted_engine;
    fmt::print("engine: the scripted double (no speech packs in {})\n", cache.string());
  }

  const auto tracks = call_tracks();
  const auto segments = segments_of(tracks, scratch->path());
  std::vector<double> pipeline;
  std::vector<double> bare;
  std::vector<double> pushes;
  std::size_t kept = 0;
  for (int round = 0; round < 9; ++round) {
    // Each round records into a new folder, as every meeting does: truncating the last round's
    // tracks would have the file system flush them when the new ones close, inside the timing.
    const fs::path folder = scratch->path() / fmt::format("call-{}", round);
    const auto run_pipeline = [&] {
      auto recording = meeting::recording::open_recording((*runtime)->executor(), folder, 1.0, transcriber);
      if (!recording) return;
      const auto start = Clock::now();
      double pushing = 0;
      for (std::size_t at = 0; at < tracks[0].size(); at += kChunk) {
        const auto push_start = Clock::now();
        meeting::recording::push_samples(**recording, meeting::MeetingTrack::Me, std::span(tracks[0]).subspan(at, kChunk));
        meeting::recording::push_samples(**recording, meeting::MeetingTrack::Others,
                                         std::span(tracks[1]).subspan(at, kChunk));
        pushing += std::chrono::duration<double, std::milli>(Clock::now() - push_start).count();
      }
      kept = (*runtime)->block_on(meeting::recording::record(**recording)).size();
      pipeline.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      pushes.push_back(pushing);
    };
    const auto run_bare = [&] {
      const auto start = Clock::now();
      std::size_t texts = 0;
      for (const auto& segment : segments) texts += bare_engine(segment).has_value() ? 1 : 0;
      bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (texts != segments.size()) fmt::print(stderr, "meeting_pipeline: a bare call failed\n");
    };
    if (round % 2 == 0) {
      run_pipeline();
      run_bare();
    } else {
      run_bare();
      run_pipeline();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  if (kept != segments.size() || pipeline.size() != bare.size()) {
    fmt::print(stderr, "meeting_pipeline: the recording gave {} segments, the cut {}\n", kept, segments.size());
    return 2;
  }
  const double real_ms = kMinutes * 60 * 1000;
  fmt::print("{} segments; pipeline {:.1f} ms, bare calls {:.1f} ms, pushes {:.1f} ms of {:.0f} ms of audio\n",
             segments.size(), bench::median(pipeline), bench::median(bare), bench::median(pushes), real_ms);
  bench::Verdicts verdicts;
  verdicts.at_most("meeting pipeline / bare engine calls", bench::paired_ratio(pipeline, bare), 1.1);
  verdicts.at_most("meeting pushes / real time", bench::median(pushes) / real_ms * 100, 1.0, "%");
  (*runtime)->shutdown();
  return verdicts.exit_code();
}
