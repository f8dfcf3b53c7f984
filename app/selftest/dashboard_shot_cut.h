// The page's pixels in a screen capture: the inside of a window, past the window manager's
// frame (title bar and borders), at its inner size, with the window's scale. Main thread only.
#pragma once

#include <expected>
#include <string>

#include "app/selftest/ready_stamp.h"
#include "app/shell/window.h"
#include "core/desktop/records.h"

namespace zanvel::selftest::dashboard_shot {

// Errors: "window position: ...", "window size: ...", "window scale: ..." with the shell's error
// text.
std::expected<ready_stamp::ScreenCut, std::string> cut_page(const shell::Window& window,
                                                            const desktop::CapturedFrame& frame);

}  // namespace zanvel::selftest::dashboard_shot
