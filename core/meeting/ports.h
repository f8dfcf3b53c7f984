// What a meeting needs of the desktop: the notices that offer to take notes, show the recording
// and tell the outcome, and the audio of the two tracks. Implementations say which threads
// they run on; every callback they are handed may be called from any thread.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/meeting/segment.h"

namespace zanvel::meeting {

enum class OfferAnswer { TakeNotes, NotNow };

class MeetingPrompts {
 public:
  virtual ~MeetingPrompts() = default;
  // Asks "Take notes for this call?"; `answered` runs at most once.
  virtual void offer(std::function<void(OfferAnswer)> answered) = 0;
  // Shows that notes are being taken; `stop` ends the recording.
  virtual void recording(std::function<void()> stop) = 0;
  // Takes away the offer or the recording notice.
  virtual void withdraw() = 0;
  // The outcome for the user.
  virtual void tell(const std::string& sentence) = 0;
};

using PushSamples = std::function<void(std::span<const float>)>;

class MeetingAudio {
 public:
  virtual ~MeetingAudio() = default;
  // Blocking: hands the track's 16 kHz samples to `push` until `stop` is set; the audio error
  // when the devices fail to open or stop working.
  virtual std::expected<void, std::string> capture(MeetingTrack track, const std::atomic<bool>& stop,
                                                   const PushSamples& push) = 0;
};

// The user's calendar as the notes of a call see it.
class MeetingCalendar {
 public:
  virtual ~MeetingCalendar() = default;
  // The events that overlap the call from `start` to `end` (seconds since 1970) as text for
  // the notes model; none when no event is known.
  virtual boost::asio::awaitable<std::optional<std::string>> events_during(double start, double end) = 0;
};

}  // namespace zanvel::meeting
