#include "app/selftest/dashboard_shot_cut.h"

#include <algorithm>
#include <cmath>

#include "app/selftest/dashboard_shot_plan.h"

namespace zanvel::selftest::dashboard_shot {

std::expected<ready_stamp::ScreenCut, std::string> cut_page(const shell::Window& window,
                                                            const desktop::CapturedFrame& frame) {
  auto position = window.inner_position();
  if (!position) return std::unexpected("window position: " + position.error().message);
  auto size = window.inner_size();
  if (!size) return std::unexpected("window size: " + size.error().message);
  auto scale = window.scale_factor();
  if (!scale) return std::unexpected("window scale: " + scale.error().message);
  const WindowCut cut = window_cut(position->x, position->y, static_cast<std::uint32_t>(std::max(0, size->width)),
                                   static_cast<std::uint32_t>(std::max(0, size->height)), frame.pixel_width,
                                   frame.pixel_height);
  return ready_stamp::ScreenCut{
      shots::crop_rgba(frame.pixels, frame.pixel_width, frame.pixel_height, cut.x, cut.y, cut.width, cut.height),
      std::max(1, static_cast<int>(std::lround(*scale)))};
}

}  // namespace zanvel::selftest::dashboard_shot
