// ScreenService: the one shared handle on the user's displays: the display list with the lines
// that tell the model which screen is which, the display the assistant looks at (following the
// pointer unless "show_screen" chose one), the screenshots taken of it and the settle wait.
// Every contact with the desktop goes through the ScreenPort. Safe to call from any thread; the
// blocking operations run on the caller's thread, the awaitable ones put their captures on the
// runtime's blocking pool. Lock order: the last-shot lock before the choice lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/desktop/ports.h"
#include "core/runtime/clock.h"
#include "core/runtime/runtime.h"
#include "core/screen/image.h"
#include "core/screen/lasso.h"
#include "core/screen/screen_error.h"

namespace zanvel::screen {

struct DisplayInfo {
  std::string name;
  std::string description;  // "screen 2: HDMI-1, left of the main one"
  std::uint64_t number = 0;  // 1-based place in the list
  desktop::Rect rect;
  double scale = 1.0;
  std::uint32_t id = 0;
};

struct LastShot {
  desktop::Rect rect;
  std::uint64_t number = 0;
  std::uint32_t id = 0;
  friend bool operator==(const LastShot&, const LastShot&) = default;
};

// Whether the "ZANVEL_SCREEN" file stands in for screenshots: only the self-test mode says so.
enum class ScreenOverride { Ignored, FromEnvironment };

// The platform's displays ordered by left edge (stable), numbered and described.
std::vector<DisplayInfo> describe_displays(std::vector<desktop::PlatformDisplay> displays);

// The JPEG quality percent of a quality fraction: clamped to 0.05..1.0, times 100, rounded.
std::uint8_t jpeg_percent(float quality);

class ScreenService {
 public:
  ScreenService(std::shared_ptr<desktop::ScreenPort> port, std::shared_ptr<LassoStroke> lasso,
                ScreenOverride override_mode = ScreenOverride::Ignored);

  std::expected<std::vector<DisplayInfo>, ScreenError> displays();
  std::expected<DisplayInfo, ScreenError> target_display();
  // The "show_screen" tool's reply; 0 follows the pointer again.
  nlohmann::json show_screen(std::int32_t number);
  // The last captured shot, else the target display's place; none when that fails.
  std::optional<LastShot> shot_geometry();
  std::optional<LastShot> last_shot() const;

  // JPEG of the target display at most `max_width` wide, the lasso stroke drawn in.
  std::expected<Bytes, ScreenError> capture_screenshot(std::uint32_t max_width,
                                                       std::uint8_t quality);
  // The same with the work on the blocking pool; every failure gives nothing.
  boost::asio::awaitable<std::optional<Bytes>> capture(runtime::Runtime& runtime,
                                                       std::uint32_t max_width,
                                                       std::uint8_t quality);
  // The voice agent's form: quality as a fraction, clamped to 0.05..1.0.
  boost::asio::awaitable<std::optional<Bytes>> capture_fraction(runtime::Runtime& runtime,
                                                                std::uint32_t max_width,
                                                                float quality);
  // `width` and the height that keeps the target display's aspect ratio.
  std::pair<std::uint32_t, std::uint32_t> scaled_height(std::uint32_t width);
  // Returns once two captures 100 ms apart barely differ, or `limit` has passed.
  boost::asio::awaitable<void> wait_until_settled(runtime::Runtime& runtime,
                                                  runtime::Clock::duration limit);

  desktop::ScreenPort& port() { return *port_; }
  const std::shared_ptr<LassoStroke>& lasso() const { return lasso_; }

 private:
  struct DisplayChoice {
    std::uint32_t display = 0;
    std::uint32_t pointer_display = 0;
  };

  std::uint32_t pointer_display(const std::vector<DisplayInfo>& list);
  std::optional<Bytes> override_file() const;
  std::uint64_t number_at(double x, double y);
  std::expected<Bytes, ScreenError> finish_shot(const desktop::CapturedFrame& frame,
                                                std::uint64_t number, std::uint32_t max_width,
                                                std::uint8_t quality);

  std::shared_ptr<desktop::ScreenPort> port_;
  std::shared_ptr<LassoStroke> lasso_;
  ScreenOverride override_mode_;
  mutable std::mutex last_shot_mutex_;
  std::optional<LastShot> last_shot_;
  std::mutex choice_mutex_;
  std::optional<DisplayChoice> choice_;
};

}  // namespace zanvel::screen
