// The "overlay" self-test: the island over a full-display magenta fixture page must take a click
// inside its reported hit rectangles, let a click far from them through to the page, and leave
// the fixture's pixels on screen once closed. Runs the windowed frame on the main thread and its
// body on a thread of its own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::overlay {

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::overlay
