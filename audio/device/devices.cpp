#include "audio/device/devices.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include <pthread.h>

#include "audio/device/callbacks/input_handler.h"
#include "audio/device/callbacks/output_handler.h"

namespace zanvel::audio::device {
namespace {

std::expected<void, AudioError> check_config(const StreamConfig& config) {
  if (config.sample_rate == 0 || config.channels == 0) return std::unexpected(AudioError::invalid_config());
  if (!is_supported(config.format)) return std::unexpected(AudioError::unsupported_format(config.format));
  return {};
}

std::expected<StreamConfig, AudioError> default_config_for(const PlatformDevice& device, DataFlow wanted) {
  if (device.flow() != wanted) {
    const char* message = wanted == DataFlow::Render ? "Device does not support output" : "Device does not support input";
    return std::unexpected(AudioError::stream({PlatformErrorKind::InvalidArgument, message}));
  }
  auto config = device.default_config();
  if (!config) return std::unexpected(AudioError::stream(config.error()));
  return *config;
}

// Errors of a running stream: buffer under- and overruns are ignored, the first other error
// waits on the errors queue.
StreamErrorHandler forward_errors(QueueSender<AudioError> errors) {
  return [errors = std::move(errors)](const PlatformError& error) mutable {
    if (error.kind == PlatformErrorKind::Xrun) return;
    errors.try_send(AudioError::stream(error));
  };
}

std::optional<std::int64_t> deadline_after(std::chrono::nanoseconds timeout) {
  std::int64_t now = steady_now_ns();
  std::int64_t span = timeout.count();
  if (span > 0 && now > std::numeric_limits<std::int64_t>::max() - span) return std::nullopt;
  return now + std::max<std::int64_t>(span, 0);
}

}  // namespace

std::expected<DeviceSelection, AudioError> default_selection(PlatformHost& host) {
  auto input = host.default_input_device();
  if (!input) return std::unexpected(AudioError::no_default_endpoint("input"));
  auto output = host.default_output_device();
  if (!output) return std::unexpected(AudioError::no_default_endpoint("output"));
  return DeviceSelection{std::move(input), std::move(output), false};
}

std::expected<DeviceSelection, AudioError> output_selection(PlatformHost& host) {
  auto output = host.default_output_device();
  if (!output) return std::unexpected(AudioError::no_default_endpoint("output"));
  return DeviceSelection{nullptr, std::move(output), false};
}

std::expected<DeviceSelection, AudioError> loopback_selection(PlatformHost& host) {
  auto input = host.default_output_device();
  auto output = input ? host.default_output_device() : nullptr;
  if (!input || !output) return std::unexpected(AudioError::no_default_endpoint("output"));
  return DeviceSelection{std::move(input), std::move(output), true};
}

std::expected<DeviceSelection, AudioError> check_selection(DeviceSelection selection, std::string_view input_id,
                                                           std::string_view output_id) {
  for (auto [device, wanted] : {std::pair{selection.input.get(), input_id}, std::pair{selection.output.get(), output_id}}) {
    auto id = device->id();
    if (!id) return std::unexpected(AudioError::stream(id.error()));
    if (*id != wanted) return std::unexpected(AudioError::endpoint_mismatch());
  }
  return selection;
}

AudioDevices::AudioDevices(QueueSender<float> playback, QueueReceiver<ProcessedFrame> frames,
                           QueueReceiver<AudioError> errors, std::shared_ptr<std::atomic<bool>> flush,
                           std::shared_ptr<PlatformHost> host)
    : playback_(std::move(playback)),
      frames_(std::move(frames)),
      errors_(std::move(errors)),
      flush_(std::move(flush)),
      host_(std::move(host)) {}

AudioDevices::~AudioDevices() {
  // The input goes first: its capture queue closes, so the worker ends after the frame in hand.
  input_stream_.reset();
  output_stream_.reset();
  if (worker_.joinable()) worker_.join();
}

std::expected<std::unique_ptr<AudioDevices>, AudioError> open_devices(std::shared_ptr<PlatformHost> host,
                                                                      const DeviceSelection& selection,
                                                                      EchoCancellerFactory make_canceller) {
  auto output_config = default_config_for(*selection.output, DataFlow::Render);
  if (!output_config) return std::unexpected(output_config.error());

  const std::int64_t base_ns = host->now_ns();
  auto ring = std::make_shared<ReferenceRing>();
  auto [playback_tx, playback_rx] = make_queue<float>(kPlaybackCapacity);
  auto [capture_tx, capture_rx] = make_queue<CaptureFrame>(kFrameQueueCapacity);
  auto [frames_tx, frames_rx] = make_queue<ProcessedFrame>(kFrameQueueCapacity);
  auto [errors_tx, errors_rx] = make_queue<AudioError>(1);
  auto flush = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<AudioDevices> devices(
      new AudioDevices(std::move(playback_tx), std::move(frames_rx), std::move(errors_rx), flush, host));

  if (auto checked = check_config(*output_config); !checked) return std::unexpected(checked.error());
  auto output = selection.output->build_output_stream(
      *output_config, make_output_data_handler(*output_config, std::move(playback_rx), ring, flush, *host, base_ns),
      forward_errors(errors_tx));
  if (!output) return std::unexpected(AudioError::stream(output.error()));
  devices->output_stream_ = std::move(*output);
  if (!selection.input) {
    devices->no_frames_ = std::move(frames_tx);
    if (auto started = devices->output_stream_->start(); !started) return std::unexpected(AudioError::stream(started.error()));
    return devices;
  }

  auto input_config = default_config_for(*selection.input, selection.capture_output ? DataFlow::Render : DataFlow::Capture);
  if (!input_config) return std::unexpected(input_config.error());
  if (auto checked = check_config(*input_config); !checked) return std::unexpected(checked.error());
  auto input = selection.input->build_input_stream(
      *input_config, make_input_data_handler(*input_config, std::move(capture_tx), *host, base_ns),
      forward_errors(errors_tx));
  if (!input) return std::unexpected(AudioError::stream(input.error()));
  devices->input_stream_ = std::move(*input);

  std::promise<WorkerStatus> status;
  std::future<WorkerStatus> started = status.get_future();
  EchoWorkerInputs worker_inputs{std::move(status), std::move(capture_rx), std::move(frames_tx),
                                 std::move(errors_tx), ring, std::move(make_canceller)};
  try {
    devices->worker_ = std::thread([inputs = std::move(worker_inputs)]() mutable {
      pthread_setname_np(pthread_self(), "zanvel-echo");
      run_echo_worker(std::move(inputs));
    });
  } catch (const std::system_error& error) {
    return std::unexpected(AudioError::worker(error.code().message()));
  }
  try {
    if (started.get() == WorkerStatus::InitFailed) return std::unexpected(AudioError::aec_init());
  } catch (const std::future_error&) {
    return std::unexpected(AudioError::worker_stopped());
  }
  for (PlatformStream* stream : {devices->output_stream_.get(), devices->input_stream_.get()}) {
    if (auto started_stream = stream->start(); !started_stream) {
      return std::unexpected(AudioError::stream(started_stream.error()));
    }
  }
  return devices;
}

std::expected<std::size_t, AudioError> AudioDevices::push_playback(std::span<const float> samples) {
  if (playback_.receiver_gone()) return std::unexpected(AudioError::worker_stopped());
  std::size_t taken = 0;
  for (float sample : samples) {
    if (!playback_.try_send(std::clamp(sample, -1.0f, 1.0f))) break;
    ++taken;
  }
  return taken;
}

std::expected<std::optional<ProcessedFrame>, AudioError> AudioDevices::recv_frame_timeout(std::chrono::nanoseconds timeout) {
  if (auto error = errors_.try_recv()) return std::unexpected(std::move(*error));
  ProcessedFrame frame;
  switch (frames_.recv_until(deadline_after(timeout), frame)) {
    case RecvStatus::Item:
      return frame;
    case RecvStatus::TimedOut:
      return std::nullopt;
    case RecvStatus::Closed:
      break;
  }
  if (auto error = errors_.try_recv()) return std::unexpected(std::move(*error));
  return std::unexpected(AudioError::worker_stopped());
}

std::expected<bool, AudioError> wait_capture_started(AudioDevices& devices,
                                                     std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    auto frame = devices.recv_frame_timeout(std::chrono::milliseconds(50));
    if (!frame) return std::unexpected(std::move(frame.error()));
    if (*frame) return true;
  }
  return false;
}

}  // namespace zanvel::audio::device
