// The plan of the onboarding screenshots: the steps walked and the shot names, the window size of
// each stage, where the shots go, the frame hash that tells repainted frames apart, and the
// channel that hands the page's ready reports to the walking thread. Pure functions, safe from
// any thread; ReadyChannel is safe to share between one sending and one receiving thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/onboarding/ready.h"

namespace zanvel::selftest::onboarding_shots {

struct PlannedStep {
  std::string_view name;
  bool tutorial = false;  // also shot in its finished look, as name + "-completed"
};

inline constexpr std::size_t kStepCount = 28;
inline constexpr std::size_t kFirstTutorialIndex = 13;

// Every onboarding step in the order the shots are taken.
const std::array<PlannedStep, kStepCount>& planned_steps();

// 28 step shots and 13 finished tour shots.
inline constexpr std::size_t kShotCount = 41;

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// The onboarding window's logical size for a stage kind ("preSignIn" with its step); none for an
// unknown stage or pre-sign-in step.
std::optional<LogicalSize> window_size(std::string_view stage_kind, std::string_view step);

// The first argument outside the "-key value" setting pairs (an empty one names the current
// folder), else "onboarding-shots" in the home folder.
std::filesystem::path shots_folder(const std::vector<std::string>& args, const std::filesystem::path& home);

// 64-bit FNV-1a over the width and height (32 bits each, little-endian, width first), then the
// pixel bytes.
std::uint64_t frame_hash(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// 16 lower-case hexadecimal digits.
std::string hash_hex(std::uint64_t hash);

using ReadyReport = onboarding_actions::ReadyEvent;

struct CropRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const CropRect&, const CropRect&) = default;
};

// Physical pixels: where the window's inside lies in the capture of the display.
struct WindowPlace {
  std::int32_t inner_x = 0;  // on the virtual desktop
  std::int32_t inner_y = 0;
  std::uint32_t inner_width = 0;
  std::uint32_t inner_height = 0;
  std::int32_t display_x = 0;  // the captured display's origin on the virtual desktop
  std::int32_t display_y = 0;
  std::int32_t scale = 1;  // physical pixels a page pixel
};

// The window's inside within the capture: its inner origin minus the display origin (raised to 0),
// its inner size no larger than the capture.
CropRect window_crop(const WindowPlace& place, std::uint32_t capture_width, std::uint32_t capture_height);

// Ready reports from the listener (main thread) to the walking thread.
class ReadyChannel {
 public:
  void send(ReadyReport report);
  void close();
  // The oldest report, waiting at most until `deadline`; none at the deadline or once closed and
  // empty.
  std::optional<ReadyReport> receive_until(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<ReadyReport> reports_;
  bool closed_ = false;
};

// Waits for the report of exactly this step and flag, discarding every other one, and gives it;
// fails with "timed out waiting for onboarding-ready step=<step> completed=<true|false>".
std::expected<ReadyReport, std::string> wait_ready(ReadyChannel& channel, std::string_view step, bool completed,
                                            std::chrono::seconds timeout);

}  // namespace zanvel::selftest::onboarding_shots
