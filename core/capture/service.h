// The capture service: a loop that, every tick, reads capture.json, asks the activity port what
// is in front, keeps what the privacy rules allow and records it in the activity store (unless
// capture.json paused capture or stopped reading meanwhile), and starts the day chronicle at
// most once a minute. A tick skips while capture.json does not read. The port is read on the
// blocking pool, never under the state lock; ticks never overlap. Safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/capture/privacy.h"
#include "core/capture/settings.h"
#include "core/capture/store.h"
#include "core/desktop/ports.h"
#include "core/runtime/task.h"

namespace zanvel::chronicle {
class ChronicleModel;
}

namespace zanvel::capture {

inline constexpr std::chrono::seconds kTickPeriod{6};
inline constexpr std::chrono::seconds kFixtureTickPeriod{1};
inline constexpr double kContinuationGap = 9;
inline constexpr double kChronicleInterval = 60;

struct CaptureParts {
  std::filesystem::path home;
  std::shared_ptr<ActivityStore> store;
  std::shared_ptr<desktop::ActivityPort> port;
  std::shared_ptr<chronicle::ChronicleModel> chronicle_model;  // none: no chronicle passes
  std::uint32_t own_pid = 0;
};

class CaptureService : public std::enable_shared_from_this<CaptureService> {
 public:
  static std::shared_ptr<CaptureService> create(CaptureParts parts);

  // Starts the loop on `runtime` unless one runs: 1 s ticks capturing only windows whose title
  // starts with `fixture_name`, or 6 s ticks and chronicle passes without one.
  void start(runtime::Runtime& runtime, std::optional<std::string> fixture_name = std::nullopt);
  // Aborts the loop and forgets the previous sighting; harmless when nothing runs.
  void stop();

  // One tick at `now` (seconds since 1970); true when a chronicle pass is due. Blocks on the port.
  bool tick(double now);

 private:
  explicit CaptureService(CaptureParts parts) : parts_(std::move(parts)) {}
  runtime::asio::awaitable<void> run(runtime::Runtime& runtime, std::chrono::seconds period);
  // Reads capture.json into settings_; false while it does not read (logged once a streak).
  // The caller holds mutex_.
  bool load_settings();
  void record(const std::optional<Candidate>& candidate, double now, std::uint64_t generation);

  CaptureParts parts_;
  std::atomic<bool> chronicle_running_{false};
  std::mutex mutex_;
  CaptureSettings settings_;
  bool settings_failed_ = false;
  std::optional<Candidate> last_;
  double last_at_ = 0;
  std::optional<std::string> title_filter_;
  double next_chronicle_at_ = 0;
  std::uint64_t generation_ = 0;
  std::optional<runtime::TaskHandle<void>> loop_;
};

}  // namespace zanvel::capture
