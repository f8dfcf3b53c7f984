// The "live" self-test: the production live voice session against the loopback mock of the
// realtime voice service, over a real WebSocket, within 8 seconds. Ignores its arguments.
#pragma once

#include <expected>
#include <filesystem>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"
#include "core/voice/mock/mock_error.h"

namespace zanvel::voice::mock {

// Pass or fail; on failure one log line "live selftest: " + the error's message.
boost::asio::awaitable<bool> run_live_selftest(selftest::SelftestContext context);

// Settings, account, session and mock in `home`, then the exchange.
boost::asio::awaitable<std::expected<void, LiveMockError>> run_mock_exchange(std::filesystem::path home,
                                                                            boost::asio::any_io_executor executor);

}  // namespace zanvel::voice::mock
