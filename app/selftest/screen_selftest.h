// The "screen" self-test: two boxes on the first display, a capture-visible magenta one and a
// cyan one kept out of captures; a capture with the own windows kept must show both, one with
// them left out the magenta box only. Both captures go to PNG files. Runs the windowed frame on
// the main thread and its body on a thread of its own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::screen_test {

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::screen_test
