// The "files" self-test: the file tools on a small fixture tree in the user's profile folder,
// and six reads that must be refused. Prints one summary line; removes the tree afterwards.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::files {

// Runs the whole check on the calling thread; true when every part passed.
bool run_files_selftest();

boost::asio::awaitable<bool> selftest_entry(selftest::SelftestContext context);

}  // namespace zanvel::files
