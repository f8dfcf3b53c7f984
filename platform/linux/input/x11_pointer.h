// X11Pointer: the pointer port on X11: clicks, moves, drags and wheel scrolls through XTest in
// root pixels, points given in the 0-1000 grid of one RandR monitor; text and key chords go to
// the keyboard layer. Every action holds the input lock, so actions never interleave. Safe from
// any thread.
#pragma once

#include <memory>

#include "core/desktop/ports.h"
#include "platform/linux/input/keyboard.h"
#include "platform/linux/screen/monitors.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::input {

// The root pixel of grid value `grid` on a monitor axis that starts at root pixel `start` and
// is `length` pixels long: floor(grid × length ÷ 1000), at most length − 1, no clamp below.
desktop::PortResult<std::int16_t> map_axis(double grid, std::int32_t start, std::int32_t length);

// The wheel button for a direction (4 up, 5 down, 6 left, 7 right).
std::uint8_t wheel_button(desktop::ScrollDirection direction);

// The XTest events of a pointer action on `monitor` (not TypeText or PressKeys).
desktop::PortResult<std::vector<FakeInput>> pointer_inputs(const desktop::PointerAction& action,
                                                           const screen::RootMonitor& monitor);

class X11Pointer : public desktop::PointerPort {
 public:
  explicit X11Pointer(std::shared_ptr<x11::XConnection> x);

  desktop::PortResult<void> perform(const desktop::PointerAction& action,
                                    std::uint32_t display) override;

 private:
  std::shared_ptr<x11::XConnection> x_;
  KeySender keys_;
};

}  // namespace zanvel::platform::input
