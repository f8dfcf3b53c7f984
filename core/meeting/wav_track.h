// One track of a meeting recording: its WAV file (a 44-byte header, then signed 16-bit
// little-endian mono PCM at 16 kHz) and the level detector that cuts the incoming samples into
// speech segments. A track is plain state: the recording owns it under its lock.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/home/home.h"
#include "core/meeting/segment.h"
#include "core/util/unique_fd.h"

namespace zanvel::meeting::recording {

inline constexpr std::size_t kFrameSamples = 320;          // 20 ms
inline constexpr std::size_t kMinSegmentSamples = 16000;   // 1 s
inline constexpr std::size_t kMaxSegmentSamples = 320000;  // 20 s
inline constexpr std::uint64_t kEndingQuiet = 9600;        // 0.6 s
inline constexpr std::size_t kLeadIn = 3200;               // 0.2 s kept before speech
inline constexpr std::size_t kWavHeaderBytes = 44;

inline constexpr float kMeThreshold = 0.012f;
inline constexpr float kOthersThreshold = 0.004f;

struct TrackWriter {
  std::vector<float> pending;
  util::UniqueFd file;
  std::filesystem::path path;
  std::uint32_t data_bytes = 0;      // saturating
  std::uint64_t total_samples = 0;   // saturating
  std::uint64_t quiet_samples = 0;   // saturating
  float threshold = 0;
  bool in_speech = false;
  bool write_failure_logged = false;
};

// Samples of one cut segment with their times in seconds from the track's start.
struct CutSegment {
  std::vector<float> samples;
  double start = 0;
  double end = 0;
};

// Creates or truncates `path` and writes the header of an empty track.
std::expected<TrackWriter, home::HomeError> open_track(const std::filesystem::path& path, float threshold);

// The 44 header bytes for `data_bytes` of PCM.
std::string wav_header(std::uint32_t data_bytes);

// -1..1 clamped, scaled by 32767 and truncated toward zero; NaN gives 0.
inline std::int16_t to_pcm16(float sample) {
  if (std::isnan(sample)) return 0;
  const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Writes `samples` to the file (a failed write is logged once per track and not counted) and
// runs the level detector over them; the segments cut, in order.
std::vector<CutSegment> feed_track(TrackWriter& track, std::span<const float> samples);

// The segment still in speech at the end, padded with zeros to one second (its times stay those
// of the real samples); none when the track is quiet, whose buffer is dropped.
std::optional<CutSegment> take_last_segment(TrackWriter& track);

// Writes the header again with the final sizes (a failure is ignored) and closes the file.
void close_track(TrackWriter& track);

}  // namespace zanvel::meeting::recording
