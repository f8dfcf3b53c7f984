// A simulated audio host for tests and benchmarks: devices of any rate, channel count and
// format, fixed buffers of one period, and a room that carries what the speakers play back to
// the microphones after its delays and gains, plus an optional near-end voice. Time is virtual
// (advance() runs every buffer that falls due) or real (start_realtime() ticks on the steady
// clock from a thread of its own, "zanvel-sim-audio"). Safe to call from any thread; the data
// handlers run on the thread that advances the time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/device/platform.h"

namespace zanvel::audio {

struct SimulatedDeviceSpec {
  std::string id;
  DataFlow flow = DataFlow::Render;
  StreamConfig config{48'000, 2, SampleFormat::F32};
  std::optional<PlatformError> id_error;
  std::optional<PlatformError> config_error;
  std::optional<PlatformError> build_error;
  std::optional<PlatformError> start_error;
};

// One echo path from the speakers to the microphones.
struct RoomTap {
  std::chrono::nanoseconds delay;
  float gain;
};

class SimulatedHost final : public PlatformHost, public std::enable_shared_from_this<SimulatedHost> {
 public:
  // `period` is every stream's buffer; output buffers are heard `output_latency_periods` periods
  // after their callback.
  explicit SimulatedHost(std::chrono::nanoseconds period = std::chrono::milliseconds(10),
                         int output_latency_periods = 2);
  ~SimulatedHost() override;

  std::shared_ptr<PlatformDevice> add_device(SimulatedDeviceSpec spec);
  void set_default_input(std::shared_ptr<PlatformDevice> device);
  void set_default_output(std::shared_ptr<PlatformDevice> device);

  void set_room(std::vector<RoomTap> taps);
  // A voice heard by the microphones, mono at `rate`, starting at `start` after the host began.
  void set_near_end(std::vector<float> samples, std::uint32_t rate, std::chrono::nanoseconds start);

  // Virtual time: runs every buffer of the started streams that falls due within `by`.
  void advance(std::chrono::nanoseconds by);
  // Real time from now on, until stop_realtime() or destruction.
  void start_realtime();
  void stop_realtime();

  // Reports `error` to the error handlers of the running streams of that direction (input
  // streams for Capture, output streams for Render).
  void raise_error(DataFlow direction, const PlatformError& error);

  // Runs after each input buffer was handed to its data handler, with the instant it returned.
  void on_input_delivered(std::function<void(std::int64_t)> observer);

  // The first channel of everything the output streams played, as f32 at the output rate.
  std::vector<float> played() const;

  std::shared_ptr<PlatformDevice> default_input_device() override;
  std::shared_ptr<PlatformDevice> default_output_device() override;
  std::int64_t now_ns() const override;

  struct Stream;

  // Used by the simulated streams.
  void attach(Stream* stream);
  void detach(Stream* stream);

 private:
  void tick_locked(std::int64_t tick_ns);
  void run_output_locked(Stream& stream, std::int64_t tick_ns);
  void run_input_locked(Stream& stream, std::int64_t tick_ns);
  // The speakers' sample number `n` at the air rate, 0 where nothing played.
  float air_at_locked(std::int64_t n) const;
  float near_at_locked(std::int64_t at_ns) const;

  const std::int64_t period_ns_;
  const int latency_periods_;
  std::atomic<std::int64_t> virtual_now_{0};
  std::atomic<bool> realtime_{false};
  std::int64_t realtime_origin_ = 0;
  std::int64_t next_tick_ = 0;

  mutable std::mutex mutex_;
  std::shared_ptr<PlatformDevice> default_input_;
  std::shared_ptr<PlatformDevice> default_output_;
  std::vector<Stream*> streams_;
  std::vector<RoomTap> room_;
  std::vector<float> near_;
  std::uint32_t near_rate_ = 16'000;
  std::int64_t near_start_ns_ = 0;
  // What the speakers play, by output sample number since the host began.
  std::uint32_t air_rate_ = 48'000;
  std::int64_t air_first_ = -1;
  std::vector<float> air_;
  std::vector<float> played_;
  std::function<void(std::int64_t)> input_observer_;

  std::thread clock_thread_;
  std::atomic<bool> stop_clock_{false};
};

}  // namespace zanvel::audio
