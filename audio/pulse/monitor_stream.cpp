#include "audio/pulse/monitor_stream.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/device/wake.h"

namespace zanvel::audio {
namespace {

// The monitor of whatever sink is the server's default when the stream connects.
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";

PlatformError pulse_error(int code) {
  return {PlatformErrorKind::BackendSpecific, std::string("PulseAudio: ") + pa_strerror(code)};
}

class MonitorStream final : public PlatformStream {
 public:
  MonitorStream(pa_simple* connection, const StreamConfig& config, InputDataHandler data, StreamErrorHandler error)
      : connection_(connection), config_(config), data_(std::move(data)), error_(std::move(error)) {}

  ~MonitorStream() override {
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    pa_simple_free(connection_);
  }

  std::expected<void, PlatformError> start() override {
    reader_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "zanvel-loopback");
      read_loop();
    });
    return {};
  }

 private:
  void read_loop() {
    std::size_t frames = config_.sample_rate / 100;
    std::vector<float> buffer(frames * config_.channels);
    while (!stop_.load()) {
      int code = 0;
      if (pa_simple_read(connection_, buffer.data(), buffer.size() * sizeof(float), &code) < 0) {
        error_(pulse_error(code));
        return;
      }
      std::int64_t now = steady_now_ns();
      pa_usec_t latency = pa_simple_get_latency(connection_, &code);
      std::int64_t span = static_cast<std::int64_t>(frames) * 1'000'000'000 / config_.sample_rate;
      // The buffer's first frame was captured its own length plus the server's latency ago.
      data_(buffer.data(), buffer.size(), {now, now - span - static_cast<std::int64_t>(latency) * 1'000});
    }
  }

  pa_simple* connection_;
  StreamConfig config_;
  InputDataHandler data_;
  StreamErrorHandler error_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace

std::expected<std::unique_ptr<PlatformStream>, PlatformError> open_monitor_stream(
    const StreamConfig& config, InputDataHandler data, StreamErrorHandler error) {
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
  std::uint32_t fragment = config.sample_rate / 100 * config.channels * sizeof(float);
  pa_buffer_attr attributes{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                            static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), fragment};
  int code = 0;
  pa_simple* connection = pa_simple_new(nullptr, "zanvel", PA_STREAM_RECORD, kDefaultMonitor, "loopback", &spec,
                                        nullptr, &attributes, &code);
  if (connection == nullptr) return std::unexpected(pulse_error(code));
  return std::make_unique<MonitorStream>(connection, config, std::move(data), std::move(error));
}

}  // namespace zanvel::audio
