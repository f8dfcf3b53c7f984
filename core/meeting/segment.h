// What a meeting recording hands on: which track a stretch of audio came from, one
// transcribed stretch of speech, and the port that turns a stretch of samples into text.
// Transcribers are shared between a recording and its jobs and say which threads may call them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace zanvel::meeting {

// Samples of both tracks: 16 kHz mono.
inline constexpr std::uint32_t kSampleRate = 16000;

enum class MeetingTrack : std::uint8_t {
  Me = 0,      // the user's own voice, me.wav
  Others = 1,  // everybody else on the call as the computer plays them, others.wav
};

struct MeetingSegment {
  std::string text;   // trimmed, never empty
  std::string label;  // empty from the recording; the notes writer fills it
  double start = 0;   // seconds from the recording's start to the first sample
  double end = 0;     // seconds from the recording's start to the segment's end
  MeetingTrack track = MeetingTrack::Me;

  friend bool operator==(const MeetingSegment&, const MeetingSegment&) = default;
};

class MeetingTranscriber {
 public:
  virtual ~MeetingTranscriber() = default;
  // The text said in `samples` (16 kHz mono floats), or an error text.
  virtual boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float> samples) = 0;
};

}  // namespace zanvel::meeting
