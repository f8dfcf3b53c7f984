// The "chat-shot" self-test: screenshots for visual review of the first saved chat of the home
// folder, shown in the island's drop chat ("drop-chat.png") and in the chat window
// ("chat-window.png"). Checks no pixels; passes when both pictures were written.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::chat_shot {

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::chat_shot
