// Reading root pixels: MIT-SHM GetImage into one shared segment that grows as needed, plain
// GetImage where the server has no MIT-SHM (or refuses the segment). Pixels come back RGBA with
// alpha 255. Safe from any thread: one grab at a time holds the segment.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/desktop/ports.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::screen {

struct RootArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class RootGrabber {
 public:
  explicit RootGrabber(std::shared_ptr<x11::XConnection> x);
  ~RootGrabber();
  RootGrabber(const RootGrabber&) = delete;
  RootGrabber& operator=(const RootGrabber&) = delete;

  // The pixels of `area` of `drawable` (the root unless named), rows top to bottom.
  desktop::PortResult<desktop::PixelBytes> grab(const RootArea& area,
                                                      xcb_drawable_t drawable = XCB_NONE);
  bool uses_shared_memory() const { return shm_available_; }

 private:
  desktop::PortResult<desktop::PixelBytes> grab_shared(const RootArea& area,
                                                             xcb_drawable_t drawable);
  desktop::PortResult<desktop::PixelBytes> grab_plain(const RootArea& area,
                                                            xcb_drawable_t drawable);
  bool ensure_segment(std::size_t size);
  void release_segment();

  std::shared_ptr<x11::XConnection> x_;
  bool shm_available_ = false;
  std::mutex mutex_;
  int shm_id_ = -1;
  std::uint8_t* shm_address_ = nullptr;
  std::size_t shm_size_ = 0;
  std::uint32_t segment_ = 0;
};

// BGRX rows as the server sends them (32 bits a pixel) into RGBA with alpha 255; `keep_alpha`
// keeps the fourth byte (windows of depth 32).
void bgrx_to_rgba(const std::uint8_t* source, std::uint8_t* target, std::size_t pixels,
                  bool keep_alpha = false);

}  // namespace zanvel::platform::screen
