// The live self-test's mock of the realtime voice service: one connection on a loopback
// listener, its upgrade checked, then one fixed script of Gemini Live messages that a correct
// session must follow. It runs on its caller's task and has no timer; the caller bounds it.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "core/voice/mock/mock_error.h"
#include "core/voice/mock/mock_socket.h"

namespace zanvel::voice::mock {

// The bearer the test puts into the settings and the mock expects: "test", a user id and an
// address on a test domain that never resolves.
inline constexpr std::string_view LIVE_TEST_IDENTITY = "test:live-selftest:voice@selftest.invalid";

// The declarations both sides use: no extension tools, voice, agent sessions and coding agents on.
std::vector<nlohmann::json> selftest_tool_declarations();

// Path exactly "/v1/live" (a query is not looked at) and "Bearer " + LIVE_TEST_IDENTITY.
bool check_live_upgrade(const UpgradeRequest& request);

// Accepts one connection and plays the script to the normal close.
boost::asio::awaitable<std::expected<void, LiveMockError>> serve_live_mock(boost::asio::ip::tcp::acceptor& listener);

}  // namespace zanvel::voice::mock
