#include "core/input_tools/keyboard_selftest.h"

#include "core/input_tools/keyboard.h"

namespace zanvel::input_tools {

boost::asio::awaitable<bool> keyboard_selftest_entry(selftest::SelftestContext) {
  co_return keyboard::run_keyboard_selftest();
}

}  // namespace zanvel::input_tools
