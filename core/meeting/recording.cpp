#include "core/meeting/recording.h"

#include <algorithm>
#include <compare>
#include <system_error>

#include <boost/asio/strand.hpp>

#include "core/log/log.h"
#include "core/util/text.h"

namespace zanvel::meeting {

MeetingRecording::MeetingRecording(boost::asio::any_io_executor executor, std::filesystem::path folder,
                                   double started_at, std::shared_ptr<MeetingTranscriber> transcriber,
                                   recording::TrackWriter me, recording::TrackWriter others)
    : executor_(boost::asio::make_strand(std::move(executor))),
      folder_(std::move(folder)),
      started_at_(started_at),
      transcriber_(std::move(transcriber)),
      me_(std::move(me)),
      others_(std::move(others)) {}

void MeetingRecording::start_job(MeetingTrack track, recording::CutSegment segment) {
  jobs_.push_back(runtime::spawn(executor_, recording::transcribe_segment(transcriber_, track, segment.start,
                                                                          segment.end, std::move(segment.samples))));
}

}  // namespace zanvel::meeting

namespace zanvel::meeting::recording {

std::expected<std::shared_ptr<MeetingRecording>, home::HomeError> open_recording(
    boost::asio::any_io_executor executor, const std::filesystem::path& folder, double started_at,
    std::shared_ptr<MeetingTranscriber> transcriber) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(home::HomeError::io(folder, error.message()));
  auto me = open_track(folder / "me.wav", kMeThreshold);
  if (!me) return std::unexpected(me.error());
  auto others = open_track(folder / "others.wav", kOthersThreshold);
  if (!others) return std::unexpected(others.error());
  return std::make_shared<MeetingRecording>(std::move(executor), folder, started_at, std::move(transcriber),
                                            std::move(*me), std::move(*others));
}

void push_samples(MeetingRecording& recording, MeetingTrack track, std::span<const float> samples) {
  if (samples.empty()) return;
  std::lock_guard lock(recording.mutex_);
  auto& slot = track == MeetingTrack::Me ? recording.me_ : recording.others_;
  if (!slot) return;
  for (CutSegment& segment : feed_track(*slot, samples)) recording.start_job(track, std::move(segment));
}

boost::asio::awaitable<std::vector<MeetingSegment>> record(MeetingRecording& recording) {
  std::vector<MeetingRecording::Job> jobs;
  {
    std::lock_guard lock(recording.mutex_);
    for (MeetingTrack track : {MeetingTrack::Me, MeetingTrack::Others}) {
      auto& slot = track == MeetingTrack::Me ? recording.me_ : recording.others_;
      if (!slot) continue;
      if (auto last = take_last_segment(*slot)) recording.start_job(track, std::move(*last));
      close_track(*slot);
      slot.reset();
    }
    jobs = std::exchange(recording.jobs_, {});
  }
  std::vector<MeetingSegment> segments;
  for (auto& job : jobs) {
    auto done = co_await job.join();
    if (done && *done) segments.push_back(std::move(**done));
  }
  std::stable_sort(segments.begin(), segments.end(), [](const MeetingSegment& a, const MeetingSegment& b) {
    return std::strong_order(a.start, b.start) < 0;
  });
  co_return segments;
}

boost::asio::awaitable<std::optional<MeetingSegment>> transcribe_segment(
    std::shared_ptr<MeetingTranscriber> transcriber, MeetingTrack track, double start, double end,
    std::vector<float> samples) {
  auto text = co_await transcriber->transcribe(std::move(samples));
  if (!text) {
    log::write_line("meeting: transcription failed: " + text.error());
    co_return std::nullopt;
  }
  const std::string_view trimmed = util::trim_whitespace(*text);
  if (trimmed.empty()) co_return std::nullopt;
  co_return MeetingSegment{std::string(trimmed), "", start, end, track};
}

}  // namespace zanvel::meeting::recording
