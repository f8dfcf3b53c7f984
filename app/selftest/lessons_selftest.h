// The "lessons" self-test: over a dark backdrop the ink overlay draws a first lesson, which is
// saved, replayed and compared with the first drawing, then a scripted model's 3D cube through
// the draw tool; snapshots go to the shots folder. Runs the windowed frame on the main thread and
// its body on a runtime of its own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::lessons {

boost::asio::awaitable<bool> start(SelftestContext context);

}  // namespace zanvel::selftest::lessons
