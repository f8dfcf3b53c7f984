// The "keyboard" self-test entry: the key-chord parser and the keyboard tool handlers against
// the in-memory TestKeyboard. Prints nothing.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::input_tools {

boost::asio::awaitable<bool> keyboard_selftest_entry(selftest::SelftestContext context);

}  // namespace zanvel::input_tools
