// One meeting recording: two tracks (me.wav and others.wav) in the meeting's folder, fed with
// 16 kHz mono samples, cut into speech segments as they arrive, each segment transcribed at once
// by a job on the runtime; `record` ends it and hands back the transcribed segments in time order.
// Safe from any thread: one lock serialises pushes and the end. The jobs share the transcriber
// and run on one strand of the executor given at opening, so each asks the transcriber in the
// order the segments were cut; a transcriber that hands its work elsewhere lets them overlap.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/home/home.h"
#include "core/meeting/segment.h"
#include "core/meeting/wav_track.h"
#include "core/runtime/task.h"

namespace zanvel::meeting {
class MeetingRecording;
}

namespace zanvel::meeting::recording {
// Writes and cuts the samples of one track; after `record` they are dropped. Never fails.
void push_samples(MeetingRecording& recording, MeetingTrack track, std::span<const float> samples);

// Ends the recording: the tracks' last segments, the final headers, every job awaited; the
// segments sorted by start (stable). A second call gives none.
boost::asio::awaitable<std::vector<MeetingSegment>> record(MeetingRecording& recording);
}  // namespace zanvel::meeting::recording

namespace zanvel::meeting {

class MeetingRecording {
 public:
  MeetingRecording(boost::asio::any_io_executor executor, std::filesystem::path folder, double started_at,
                   std::shared_ptr<MeetingTranscriber> transcriber, recording::TrackWriter me,
                   recording::TrackWriter others);

  const std::filesystem::path& folder() const { return folder_; }
  double started_at() const { return started_at_; }

 private:
  friend void recording::push_samples(MeetingRecording&, MeetingTrack, std::span<const float>);
  friend boost::asio::awaitable<std::vector<MeetingSegment>> recording::record(MeetingRecording&);

  using Job = runtime::TaskHandle<std::optional<MeetingSegment>>;
  void start_job(MeetingTrack track, recording::CutSegment segment);

  boost::asio::any_io_executor executor_;  // a strand: jobs start in cut order
  std::filesystem::path folder_;
  double started_at_ = 0;
  std::shared_ptr<MeetingTranscriber> transcriber_;
  std::mutex mutex_;
  std::vector<Job> jobs_;                      // guarded by mutex_, in start order
  std::optional<recording::TrackWriter> me_;      // guarded by mutex_; none once finished
  std::optional<recording::TrackWriter> others_;  // guarded by mutex_; none once finished
};

}  // namespace zanvel::meeting

namespace zanvel::meeting::recording {

// Creates the folder and its parents, then me.wav and others.wav (truncating earlier ones).
std::expected<std::shared_ptr<MeetingRecording>, home::HomeError> open_recording(
    boost::asio::any_io_executor executor, const std::filesystem::path& folder, double started_at,
    std::shared_ptr<MeetingTranscriber> transcriber);

// One job: the transcriber's text, trimmed, as a segment; none for an error (logged) or an empty
// text.
boost::asio::awaitable<std::optional<MeetingSegment>> transcribe_segment(
    std::shared_ptr<MeetingTranscriber> transcriber, MeetingTrack track, double start, double end,
    std::vector<float> samples);

}  // namespace zanvel::meeting::recording
