#include "audio/simulated/simulated_host.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/device/callbacks/sample_convert.h"
#include "audio/device/wake.h"

namespace zanvel::audio {

struct SimulatedHost::Stream final : PlatformStream {
  Stream(std::shared_ptr<SimulatedHost> host, StreamConfig config, DataFlow role, InputDataHandler input,
         OutputDataHandler output, StreamErrorHandler error, std::optional<PlatformError> start_error)
      : host(std::move(host)), config(config), role(role), input(std::move(input)), output(std::move(output)),
        error(std::move(error)), start_error(std::move(start_error)) {}
  ~Stream() override { host->detach(this); }

  std::expected<void, PlatformError> start() override {
    if (start_error) return std::unexpected(*start_error);
    host->attach(this);
    return {};
  }

  std::shared_ptr<SimulatedHost> host;
  StreamConfig config;
  DataFlow role;  // Capture: an input stream, Render: an output stream
  InputDataHandler input;
  OutputDataHandler output;
  StreamErrorHandler error;
  std::optional<PlatformError> start_error;
  std::vector<std::byte> buffer;
};

namespace {

class SimulatedDevice final : public PlatformDevice {
 public:
  SimulatedDevice(std::weak_ptr<SimulatedHost> host, SimulatedDeviceSpec spec)
      : host_(std::move(host)), spec_(std::move(spec)) {}

  DataFlow flow() const override { return spec_.flow; }
  std::expected<std::string, PlatformError> id() const override {
    if (spec_.id_error) return std::unexpected(*spec_.id_error);
    return spec_.id;
  }
  std::expected<StreamConfig, PlatformError> default_config() const override {
    if (spec_.config_error) return std::unexpected(*spec_.config_error);
    return spec_.config;
  }
  std::expected<std::unique_ptr<PlatformStream>, PlatformError> build_input_stream(
      const StreamConfig& config, InputDataHandler data, StreamErrorHandler error) override {
    if (spec_.build_error) return std::unexpected(*spec_.build_error);
    return std::make_unique<SimulatedHost::Stream>(host_.lock(), config, DataFlow::Capture, std::move(data),
                                                   nullptr, std::move(error), spec_.start_error);
  }
  std::expected<std::unique_ptr<PlatformStream>, PlatformError> build_output_stream(
      const StreamConfig& config, OutputDataHandler data, StreamErrorHandler error) override {
    if (spec_.build_error) return std::unexpected(*spec_.build_error);
    return std::make_unique<SimulatedHost::Stream>(host_.lock(), config, DataFlow::Render, nullptr,
                                                   std::move(data), std::move(error), spec_.start_error);
  }

 private:
  std::weak_ptr<SimulatedHost> host_;
  SimulatedDeviceSpec spec_;
};

std::size_t sample_bytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16:
    case SampleFormat::U16: return 2;
    case SampleFormat::F64: return 8;
    default: return 4;
  }
}

constexpr std::size_t kAirSeconds = 4;
constexpr std::int64_t kNanos = 1'000'000'000;

__int128 floor_div(__int128 a, __int128 b) {
  __int128 q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

SimulatedHost::SimulatedHost(std::chrono::nanoseconds period, int output_latency_periods)
    : period_ns_(period.count()), latency_periods_(output_latency_periods) {}

SimulatedHost::~SimulatedHost() { stop_realtime(); }

std::shared_ptr<PlatformDevice> SimulatedHost::add_device(SimulatedDeviceSpec spec) {
  return std::make_shared<SimulatedDevice>(weak_from_this(), std::move(spec));
}

void SimulatedHost::set_default_input(std::shared_ptr<PlatformDevice> device) {
  std::lock_guard lock(mutex_);
  default_input_ = std::move(device);
}

void SimulatedHost::set_default_output(std::shared_ptr<PlatformDevice> device) {
  std::lock_guard lock(mutex_);
  default_output_ = std::move(device);
}

std::shared_ptr<PlatformDevice> SimulatedHost::default_input_device() {
  std::lock_guard lock(mutex_);
  return default_input_;
}

std::shared_ptr<PlatformDevice> SimulatedHost::default_output_device() {
  std::lock_guard lock(mutex_);
  return default_output_;
}

void SimulatedHost::set_room(std::vector<RoomTap> taps) {
  std::lock_guard lock(mutex_);
  room_ = std::move(taps);
}

void SimulatedHost::set_near_end(std::vector<float> samples, std::uint32_t rate, std::chrono::nanoseconds start) {
  std::lock_guard lock(mutex_);
  near_ = std::move(samples);
  near_rate_ = rate;
  near_start_ns_ = start.count();
}

void SimulatedHost::on_input_delivered(std::function<void(std::int64_t)> observer) {
  std::lock_guard lock(mutex_);
  input_observer_ = std::move(observer);
}

std::vector<float> SimulatedHost::played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

std::int64_t SimulatedHost::now_ns() const {
  return realtime_.load() ? steady_now_ns() - realtime_origin_ : virtual_now_.load();
}

void SimulatedHost::attach(Stream* stream) {
  std::lock_guard lock(mutex_);
  stream->buffer.resize(static_cast<std::size_t>(stream->config.sample_rate * period_ns_ / 1'000'000'000) *
                        stream->config.channels * sample_bytes(stream->config.format));
  if (stream->role == DataFlow::Render) {
    air_rate_ = stream->config.sample_rate;
    air_.assign(air_rate_ * kAirSeconds, 0.0f);
    air_first_ = -1;
  }
  streams_.push_back(stream);
}

void SimulatedHost::detach(Stream* stream) {
  std::lock_guard lock(mutex_);
  std::erase(streams_, stream);
}

void SimulatedHost::raise_error(DataFlow direction, const PlatformError& error) {
  std::lock_guard lock(mutex_);
  for (Stream* stream : streams_) {
    if (stream->role == direction) stream->error(error);
  }
}

void SimulatedHost::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  std::int64_t until = virtual_now_.load() + by.count();
  while (next_tick_ <= until) {
    virtual_now_.store(next_tick_);
    tick_locked(next_tick_);
    next_tick_ += period_ns_;
  }
  virtual_now_.store(until);
}

void SimulatedHost::start_realtime() {
  {
    std::lock_guard lock(mutex_);
    realtime_origin_ = steady_now_ns() - virtual_now_.load();
    realtime_.store(true);
  }
  stop_clock_.store(false);
  clock_thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "zanvel-sim-audio");
    while (!stop_clock_.load()) {
      std::int64_t due;
      {
        std::lock_guard lock(mutex_);
        due = next_tick_;
      }
      std::int64_t wait = due - now_ns();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
      std::lock_guard lock(mutex_);
      tick_locked(next_tick_);
      next_tick_ += period_ns_;
    }
  });
}

void SimulatedHost::stop_realtime() {
  if (!clock_thread_.joinable()) return;
  stop_clock_.store(true);
  clock_thread_.join();
  std::lock_guard lock(mutex_);
  virtual_now_.store(now_ns());
  realtime_.store(false);
}

void SimulatedHost::tick_locked(std::int64_t tick_ns) {
  // Outputs first: what they play now is in the air before any microphone could hear it.
  for (Stream* stream : streams_) {
    if (stream->role == DataFlow::Render) run_output_locked(*stream, tick_ns);
  }
  for (Stream* stream : streams_) {
    if (stream->role == DataFlow::Capture) run_input_locked(*stream, tick_ns);
  }
}

void SimulatedHost::run_output_locked(Stream& stream, std::int64_t tick_ns) {
  const StreamConfig& config = stream.config;
  std::size_t frames = stream.buffer.size() / config.channels / sample_bytes(config.format);
  std::int64_t heard_ns = tick_ns + latency_periods_ * period_ns_;
  stream.output(stream.buffer.data(), frames * config.channels, {tick_ns, heard_ns});
  const auto first = static_cast<std::int64_t>(floor_div(static_cast<__int128>(heard_ns) * config.sample_rate, kNanos));
  with_sample_type(config.format, [&]<class Sample>(Sample*) {
    const auto* data = reinterpret_cast<const Sample*>(stream.buffer.data());
    for (std::size_t f = 0; f < frames; ++f) {
      float value = SampleTraits<Sample>::to_f32(data[f * config.channels]);
      played_.push_back(value);
      std::int64_t n = first + static_cast<std::int64_t>(f);
      if (air_first_ < 0) air_first_ = n;
      air_[static_cast<std::size_t>(n) % air_.size()] = value;
    }
  });
}

float SimulatedHost::air_at_locked(std::int64_t n) const {
  std::int64_t newest = air_first_ + static_cast<std::int64_t>(played_.size()) - 1;
  if (air_first_ < 0 || n < air_first_ || n > newest || newest - n >= static_cast<std::int64_t>(air_.size())) {
    return 0.0f;
  }
  return air_[static_cast<std::size_t>(n) % air_.size()];
}

float SimulatedHost::near_at_locked(std::int64_t at_ns) const {
  if (at_ns < near_start_ns_) return 0.0f;
  auto n = static_cast<std::size_t>(floor_div(static_cast<__int128>(at_ns - near_start_ns_) * near_rate_, kNanos));
  return n < near_.size() ? near_[n] : 0.0f;
}

void SimulatedHost::run_input_locked(Stream& stream, std::int64_t tick_ns) {
  const StreamConfig& config = stream.config;
  std::size_t frames = stream.buffer.size() / config.channels / sample_bytes(config.format);
  std::int64_t captured_ns = tick_ns - period_ns_;
  // Sample instants in whole numbers: microphone sample m of this buffer is heard at
  // (first + m) / rate seconds, and hears the speakers' sample of (that - delay) x air rate.
  const std::int64_t first = static_cast<std::int64_t>(floor_div(static_cast<__int128>(captured_ns) * config.sample_rate, kNanos));
  with_sample_type(config.format, [&]<class Sample>(Sample*) {
    auto* data = reinterpret_cast<Sample*>(stream.buffer.data());
    for (std::size_t f = 0; f < frames; ++f) {
      __int128 at_scaled = static_cast<__int128>(first + static_cast<std::int64_t>(f)) * kNanos;  // ns x rate
      float value = near_at_locked(static_cast<std::int64_t>(floor_div(at_scaled, config.sample_rate)));
      for (const RoomTap& tap : room_) {
        __int128 heard = (at_scaled - static_cast<__int128>(tap.delay.count()) * config.sample_rate) * air_rate_;
        value += tap.gain * air_at_locked(static_cast<std::int64_t>(floor_div(heard, static_cast<__int128>(kNanos) * config.sample_rate)));
      }
      std::fill_n(data + f * config.channels, config.channels, SampleTraits<Sample>::from_f32(value));
    }
  });
  stream.input(stream.buffer.data(), frames * config.channels, {tick_ns, captured_ns});
  if (input_observer_) input_observer_(now_ns());
}

}  // namespace zanvel::audio
