// The "guide" self-test: the guide tool's declaration and its answers (the topic list, topic
// normalisation, a section for every topic). Prints nothing.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::guide {

// True when every check passed.
bool run_guide_selftest();

boost::asio::awaitable<bool> selftest_entry(selftest::SelftestContext context);

}  // namespace zanvel::guide
