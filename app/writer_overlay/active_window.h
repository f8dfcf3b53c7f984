// X11 helpers of the writer overlay; main thread only.
#pragma once

#include "app/windows/windows.h"
#include "app/writer_overlay/geometry.h"

namespace zanvel::writer_overlay {

// Asks the window manager to make `window` the active window (_NET_ACTIVE_WINDOW).
void activate_window(windows::NativeWindow window);

// The area of the monitor under the pointer in screen pixels (else the primary monitor's);
// 1920 x 1080 at the origin without a display.
Area display_under_pointer();

}  // namespace zanvel::writer_overlay
