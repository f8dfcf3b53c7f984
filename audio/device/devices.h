// One microphone and one speaker opened together: the owner plays 24 kHz reply audio and
// receives echo-cancelled 16 kHz frames of 10 ms. Behind it run the two device streams and the
// "zanvel-echo" worker, joined by fixed-size queues and the playback reference ring, all on one
// time line counted in 16 kHz samples from the instant the devices open.
// `AudioDevices` is owned by one thread: push_playback, recv_frame_timeout and the flush flag
// are called from it. Dropping it stops the sound at once and returns after the worker ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "audio/device/audio_error.h"
#include "audio/device/echo_canceller.h"
#include "audio/device/echo_worker.h"
#include "audio/device/platform.h"
#include "audio/device/queue.h"

namespace zanvel::audio::device {

inline constexpr std::size_t kPlaybackCapacity = 96'000;  // 4 s at 24 kHz
inline constexpr std::size_t kFrameQueueCapacity = 100;   // 1 s of 10 ms frames

struct DeviceSelection {
  // None for a playback that needs no microphone: only the speaker opens.
  std::shared_ptr<PlatformDevice> input;
  std::shared_ptr<PlatformDevice> output;
  // The input is a render device captured in loopback.
  bool capture_output = false;
};

// The default microphone and speaker.
std::expected<DeviceSelection, AudioError> default_selection(PlatformHost& host);

// The default speaker alone, for a playback: no microphone is opened.
std::expected<DeviceSelection, AudioError> output_selection(PlatformHost& host);

// The default speaker, captured in loopback and played to.
std::expected<DeviceSelection, AudioError> loopback_selection(PlatformHost& host);

// The selection unchanged when its devices carry exactly these identifiers.
std::expected<DeviceSelection, AudioError> check_selection(DeviceSelection selection, std::string_view input_id,
                                                           std::string_view output_id);

class AudioDevices;

// Opens both streams and the echo worker; blocks until the worker has started. Without an input
// in the selection only the output opens: no frame ever comes, and recv_frame_timeout waits its
// time out. The host must stay usable until the devices are dropped (they keep a reference to it).
std::expected<std::unique_ptr<AudioDevices>, AudioError> open_devices(
    std::shared_ptr<PlatformHost> host, const DeviceSelection& selection,
    EchoCancellerFactory make_canceller = make_aec3_canceller);

class AudioDevices {
 public:
  ~AudioDevices();
  AudioDevices(const AudioDevices&) = delete;
  AudioDevices& operator=(const AudioDevices&) = delete;

  // Offers the samples (24 kHz, each clamped to [-1, 1]) in order without blocking; returns how
  // many the playback queue took, stopping at the first it could not. The caller keeps the rest.
  std::expected<std::size_t, AudioError> push_playback(std::span<const float> samples);

  // A waiting error first; then the next processed frame within `timeout`, nothing when the time
  // ran out, or the error that ended the pipeline.
  std::expected<std::optional<ProcessedFrame>, AudioError> recv_frame_timeout(std::chrono::nanoseconds timeout);

  // Raised by the owner: the output discards all queued playback at its next buffer.
  std::atomic<bool>& flush() { return *flush_; }

  // Whether the microphone is open too.
  bool captures() const { return input_stream_ != nullptr; }

 private:
  friend std::expected<std::unique_ptr<AudioDevices>, AudioError> open_devices(
      std::shared_ptr<PlatformHost>, const DeviceSelection&, EchoCancellerFactory);
  AudioDevices(QueueSender<float> playback, QueueReceiver<ProcessedFrame> frames,
               QueueReceiver<AudioError> errors, std::shared_ptr<std::atomic<bool>> flush,
               std::shared_ptr<PlatformHost> host);

  QueueSender<float> playback_;
  QueueReceiver<ProcessedFrame> frames_;
  QueueReceiver<AudioError> errors_;
  std::unique_ptr<PlatformStream> input_stream_;
  std::unique_ptr<PlatformStream> output_stream_;
  std::shared_ptr<std::atomic<bool>> flush_;
  std::optional<QueueSender<ProcessedFrame>> no_frames_;  // held open without an input
  std::thread worker_;
  std::shared_ptr<PlatformHost> host_;  // its clock serves the stream handlers
};

// Waits for the capture's first frame, silent or not, until `deadline`: whether one came, or the
// error that ended the pipeline. Sound played before the capture runs is lost to it.
std::expected<bool, AudioError> wait_capture_started(AudioDevices& devices,
                                                     std::chrono::steady_clock::time_point deadline);

}  // namespace zanvel::audio::device
