// Reading root pixels: MIT-SHM GetImage into a shared segment, converted there and handed out
// in it (the pixels hold the segment until they are dropped); plain GetImage where the server
// has no MIT-SHM (or refuses the segment). Pixels come back RGBA with alpha 255. Safe from any
// thread: shared-memory grabs run one at a time.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/desktop/ports.h"
#include "platform/linux/screen/shared_segments.h"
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
  SharedSegments& segments() { return *segments_; }

 private:
  desktop::PortResult<desktop::PixelBytes> grab_shared(const RootArea& area,
                                                             xcb_drawable_t drawable);
  // Reads `area` into `segment` in bands, each converted in place while the server copies the
  // ones after it.
  desktop::PortResult<void> read_into(const SharedSegment& segment, const RootArea& area,
                                      xcb_drawable_t drawable);
  desktop::PortResult<desktop::PixelBytes> grab_plain(const RootArea& area,
                                                            xcb_drawable_t drawable);

  std::shared_ptr<x11::XConnection> x_;
  bool shm_available_ = false;
  std::shared_ptr<SharedSegments> segments_;
  std::mutex grab_mutex_;
};

// BGRX rows as the server sends them (32 bits a pixel) into RGBA with alpha 255; `keep_alpha`
// keeps the fourth byte (windows of depth 32). `target` may be `source`: converted in place.
void bgrx_to_rgba(const std::uint8_t* source, std::uint8_t* target, std::size_t pixels,
                  bool keep_alpha = false);

}  // namespace zanvel::platform::screen
