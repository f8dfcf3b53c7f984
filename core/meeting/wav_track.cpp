#include "core/meeting/wav_track.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/log/log.h"

namespace zanvel::meeting::recording {
namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return a > kU64Max - b ? kU64Max : a + b; }

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// Writes all of `bytes` at the file's position; the error text on failure.
std::optional<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno_text(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

void write_samples(TrackWriter& track, std::span<const float> samples) {
  std::string bytes(samples.size() * 2, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<std::uint16_t>(to_pcm16(samples[i]));
    bytes[2 * i] = static_cast<char>(value & 0xff);
    bytes[2 * i + 1] = static_cast<char>(value >> 8);
  }
  if (auto failed = write_all(track.file.get(), bytes)) {
    if (!track.write_failure_logged) {
      log::write_line("meeting: writing " + track.path.filename().string() + " failed: " + *failed);
      track.write_failure_logged = true;
    }
    return;
  }
  const std::uint64_t written = std::min<std::uint64_t>(bytes.size(), kU32Max);
  track.data_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(track.data_bytes + written, kU32Max));
}

float frame_level(std::span<const float> frame) {
  float sum = 0;
  for (float sample : frame) sum += sample * sample;
  return std::sqrt(sum / static_cast<float>(frame.size()));
}

CutSegment cut(TrackWriter& track) {
  CutSegment segment;
  segment.samples = std::move(track.pending);
  track.pending.clear();
  track.in_speech = false;
  track.quiet_samples = 0;
  const std::uint64_t taken = segment.samples.size();
  const std::uint64_t first = track.total_samples > taken ? track.total_samples - taken : 0;
  segment.start = static_cast<double>(first) / double(kSampleRate);
  segment.end = static_cast<double>(track.total_samples) / double(kSampleRate);
  return segment;
}

bool should_cut_after_quiet(const TrackWriter& track) {
  if (!track.in_speech) return false;
  if (track.quiet_samples >= kEndingQuiet) return track.pending.size() >= kMinSegmentSamples;
  return track.pending.size() >= kMaxSegmentSamples;
}

}  // namespace

std::string wav_header(std::uint32_t data_bytes) {
  std::string header = "RIFF";
  put_u32(header, data_bytes > kU32Max - 36 ? kU32Max : data_bytes + 36);
  header += "WAVEfmt ";
  put_u32(header, 16);
  put_u16(header, 1);
  put_u16(header, 1);
  put_u32(header, 16000);
  put_u32(header, 32000);
  put_u16(header, 2);
  put_u16(header, 16);
  header += "data";
  put_u32(header, data_bytes);
  return header;
}

std::expected<TrackWriter, home::HomeError> open_track(const std::filesystem::path& path, float threshold) {
  TrackWriter track;
  track.path = path;
  track.threshold = threshold;
  track.file = util::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (track.file.get() < 0) return std::unexpected(home::HomeError::io(path, errno_text(errno)));
  if (auto failed = write_all(track.file.get(), wav_header(0))) return std::unexpected(home::HomeError::io(path, *failed));
  return track;
}

std::vector<CutSegment> feed_track(TrackWriter& track, std::span<const float> samples) {
  std::vector<CutSegment> cuts;
  if (samples.empty()) return cuts;
  write_samples(track, samples);
  for (std::size_t at = 0; at < samples.size(); at += kFrameSamples) {
    const auto frame = samples.subspan(at, std::min(kFrameSamples, samples.size() - at));
    const float level = frame_level(frame);
    track.pending.insert(track.pending.end(), frame.begin(), frame.end());
    track.total_samples = add_saturating(track.total_samples, frame.size());
    if (level > track.threshold) {
      track.in_speech = true;
      track.quiet_samples = 0;
      if (track.pending.size() >= kMaxSegmentSamples) cuts.push_back(cut(track));
      continue;
    }
    track.quiet_samples = add_saturating(track.quiet_samples, frame.size());
    if (!track.in_speech && track.pending.size() > kMinSegmentSamples) {
      track.pending.erase(track.pending.begin(), track.pending.end() - static_cast<std::ptrdiff_t>(kLeadIn));
    }
    if (should_cut_after_quiet(track)) cuts.push_back(cut(track));
  }
  return cuts;
}

std::optional<CutSegment> take_last_segment(TrackWriter& track) {
  if (!track.in_speech) {
    track.pending.clear();
    return std::nullopt;
  }
  CutSegment segment = cut(track);
  if (segment.samples.size() < kMinSegmentSamples) segment.samples.resize(kMinSegmentSamples, 0.0f);
  return segment;
}

void close_track(TrackWriter& track) {
  if (track.file.get() >= 0) {
    const std::string header = wav_header(track.data_bytes);
    // A failed rewrite leaves the opening header, which declares no data.
    (void)::pwrite(track.file.get(), header.data(), header.size(), 0);
  }
  track.file = util::UniqueFd();
}

}  // namespace zanvel::meeting::recording
