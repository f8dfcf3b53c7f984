// The meeting's audio on this computer: the me track from the default microphone (echo
// cancelled against what the devices play), the others track from what the default speaker plays
// (its monitor, before any echo cancellation). Each capture opens its own devices and reads
// their 10 ms frames on the calling thread. Safe from any thread; `capture` blocks.
#pragma once

#include <memory>
#include <mutex>

#include "core/meeting/ports.h"

namespace zanvel::audio {
class PlatformHost;
}

namespace zanvel::meeting {

class SystemMeetingAudio final : public MeetingAudio {
 public:
  std::expected<void, std::string> capture(MeetingTrack track, const std::atomic<bool>& stop,
                                           const PushSamples& push) override;

 private:
  // Called with mutex_ held.
  std::expected<std::shared_ptr<audio::PlatformHost>, std::string> host();

  std::mutex mutex_;
  std::shared_ptr<audio::PlatformHost> host_;  // guarded by mutex_
};

}  // namespace zanvel::meeting
