// The client side of the live self-test's script: what the voice agent would send to and expect
// from a production live session talking to the mock. Runs on its caller's task.
#pragma once

#include <expected>

#include <boost/asio/awaitable.hpp>

#include "core/voice/mock/mock_error.h"
#include "core/voice/session.h"

namespace zanvel::voice::mock_turn {

boost::asio::awaitable<std::expected<void, mock::LiveMockError>> run_turn(LiveSessionHandle& session);

}  // namespace zanvel::voice::mock_turn
