// The watch thread's view of the X desktop through an Xlib connection of its own (never GDK's),
// so that it never waits on the main thread. Used by one thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/island/watch_loop.h"

namespace zanvel::island {

// A probe of the X window `xid` on a new connection to the default display; none when the display
// cannot be opened.
std::unique_ptr<DesktopProbe> open_x_probe(std::uint64_t xid);

}  // namespace zanvel::island
