// The "refusal" self-test: the tool runner's narration gate lets every tool through outside a
// narration and refuses the screen tools and the narrated extension tools during one. Prints one
// line.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::narration_gate {

// Prints the line; true when all three rules hold.
bool run();

boost::asio::awaitable<bool> selftest_entry(SelftestContext context);

}  // namespace zanvel::selftest::narration_gate
