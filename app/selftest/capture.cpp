#include "app/selftest/main_thread_task.h"
#include "app/selftest/shots.h"

namespace zanvel::selftest::shots {

std::expected<RgbaImage, std::string> capture_window(const AppHandle& app, std::shared_ptr<shell::Window> window) {
  return on_main_thread<RgbaImage>(app, "schedule window capture", "receive window capture",
                                   [window = std::move(window)](shell::Shell&) -> TaskReply<RgbaImage> {
                                     auto image = window->capture();
                                     if (!image) return std::unexpected("capture: " + image.error().message);
                                     return RgbaImage{static_cast<std::uint32_t>(image->width),
                                                      static_cast<std::uint32_t>(image->height),
                                                      std::move(image->rgba)};
                                   });
}

}  // namespace zanvel::selftest::shots
