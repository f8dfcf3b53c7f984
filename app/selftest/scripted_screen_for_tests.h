// A screen for the shot tests whose captures come from a script of frames, each a grey window
// inside with a page's ready stamp in its corner.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>

#include "app/selftest/ready_stamp.h"
#include "app/selftest/shots.h"
#include "core/desktop/ports.h"

namespace zanvel::selftest::ready_stamp::testing {

// What the screen shows of the window's inside: a grey and the ready stamp in its corner.
struct ScreenFrame {
  std::uint8_t shade = 0;
  int stamp = 0;
};

// The window's inside, `width` x `height` at `scale`: `shade` with the stamp's pixels in its
// top-left corner darkened as the page's black at `alpha` draws them over that grey.
inline shots::RgbaImage window_pixels(ScreenFrame frame, std::uint32_t width, std::uint32_t height, int alpha,
                                      int scale = 1) {
  shots::RgbaImage image{width, height, std::vector<std::uint8_t>(width * height * 4, frame.shade)};
  // WebKit drew the alpha k as k + 1.
  const auto darkened = static_cast<std::uint8_t>(std::lround(frame.shade * (255.0 - alpha - 1) / 255.0));
  for (int bit = 0; bit < kStampBits; ++bit) {
    if (((frame.stamp >> bit) & 1) == 0) continue;
    for (int dy = 0; dy < scale; ++dy) {
      for (int dx = 0; dx < scale; ++dx) {
        const std::size_t at = (static_cast<std::size_t>(dy) * width + bit * scale + dx) * 4;
        for (std::size_t channel = 0; channel < 3; ++channel) image.rgba[at + channel] = darkened;
      }
    }
  }
  return image;
}

inline constexpr std::uint32_t kScreenWidth = 8;
inline constexpr std::uint32_t kScreenHeight = 4;

// An 8 x 4 display whose captures come from a script; the last frame repeats. The window's
// inside starts one pixel into it on both axes.
class ScriptedScreen : public desktop::ScreenPort {
 public:
  ScriptedScreen(std::deque<ScreenFrame> frames, int alpha) : alpha_(alpha), frames_(std::move(frames)) {}
  ScriptedScreen(std::initializer_list<std::uint8_t> shades, int alpha) : alpha_(alpha) {
    for (std::uint8_t shade : shades) frames_.push_back({shade, 0});
  }

  desktop::PortResult<std::vector<desktop::PlatformDisplay>> list_displays() override { return {}; }
  desktop::PortResult<desktop::CapturedFrame> capture_with_own_windows(
      const desktop::CaptureRequest& request) override {
    std::lock_guard lock(mutex_);
    ++captures;
    if (failure) return std::unexpected(*failure);
    const ScreenFrame shown = frames_.front();
    if (frames_.size() > 1) frames_.pop_front();
    desktop::CapturedFrame frame;
    frame.pixel_width = kScreenWidth;
    frame.pixel_height = kScreenHeight;
    frame.display = request.display.value_or(0);
    frame.pixels.assign(kScreenWidth * kScreenHeight * 4, shown.shade);
    const shots::RgbaImage inside = window_pixels(shown, kScreenWidth - 1, kScreenHeight - 1, alpha_);
    for (std::uint32_t y = 0; y < inside.height; ++y) {
      std::copy_n(inside.rgba.begin() + y * inside.width * 4, inside.width * 4,
                  frame.pixels.begin() + ((y + 1) * kScreenWidth + 1) * 4);
    }
    // The top-left pixel lies outside the window: it must not change the cut.
    frame.pixels[0] = static_cast<std::uint8_t>(captures);
    return frame;
  }
  desktop::PortResult<desktop::CapturedFrame> capture_display(const desktop::CaptureRequest& request) override {
    return capture_with_own_windows(request);
  }
  desktop::PortResult<std::optional<std::uint32_t>> display_under_cursor() override { return std::nullopt; }
  desktop::PortResult<std::optional<desktop::CursorPoint>> cursor_position() override { return std::nullopt; }

  int captures = 0;
  std::optional<desktop::InputActionError> failure;

 private:
  int alpha_ = 0;
  std::mutex mutex_;
  std::deque<ScreenFrame> frames_;
};

}  // namespace zanvel::selftest::ready_stamp::testing
