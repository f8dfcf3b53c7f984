// The "capture-live" self-test: the capture service over the desktop's activity port records an
// editor and a folder fixture window (two apps) as merged, searchable snapshots, and never the
// text of a focused password field. Needs an unlocked X session with the accessibility bus; the
// fixture programs stand beside this executable.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::capture_live {

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::capture_live
