#include "core/meeting/system_audio.h"

#include <chrono>

#include "audio/device/devices.h"
#include "audio/portaudio/portaudio_host.h"

namespace zanvel::meeting {
namespace {

// How long one wait for a frame lasts, so that a stop is seen soon after it is set.
constexpr std::chrono::milliseconds kFrameWait{100};

}  // namespace

std::expected<std::shared_ptr<audio::PlatformHost>, std::string> SystemMeetingAudio::host() {
  if (!host_) {
    auto made = audio::system_host();
    if (!made) return std::unexpected(audio::AudioError::stream(made.error()).to_string());
    host_ = *made;
  }
  return host_;
}

std::expected<void, std::string> SystemMeetingAudio::capture(MeetingTrack track, const std::atomic<bool>& stop,
                                                             const PushSamples& push) {
  std::unique_ptr<audio::device::AudioDevices> devices;
  {
    // The two tracks open their devices one after the other.
    std::lock_guard lock(mutex_);
    auto platform = host();
    if (!platform) return std::unexpected(platform.error());
    auto selection = track == MeetingTrack::Me ? audio::device::default_selection(**platform)
                                               : audio::device::loopback_selection(**platform);
    if (!selection) return std::unexpected(selection.error().to_string());
    auto made = audio::device::open_devices(*platform, *selection);
    if (!made) return std::unexpected(made.error().to_string());
    devices = std::move(*made);
  }
  while (!stop.load()) {
    auto frame = devices->recv_frame_timeout(kFrameWait);
    if (!frame) return std::unexpected(frame.error().to_string());
    if (!*frame) continue;
    const auto& samples = track == MeetingTrack::Me ? (*frame)->cleaned : (*frame)->raw;
    push(std::span<const float>(samples.data(), samples.size()));
  }
  return {};
}

}  // namespace zanvel::meeting
