// The "lasso" self-test: the stroke rule, a stroke marked into a screenshot, and the live lasso
// page drawing sent points as an open stroke over a white backdrop and clearing itself. Runs the
// windowed frame on the main thread and its body on a thread of its own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::lasso {

boost::asio::awaitable<bool> start(SelftestContext context);

}  // namespace zanvel::selftest::lasso
