// The "agent-bridge" self-test: text checks of the scaffolding strip, transcript reader and
// fallback summary, then a real bridge server on a socket in the scratch home, played against
// by fake coding-agent clients, with stand-ins for its idle, phone and summary ports.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/agent_bridge/selftest_harness.h"
#include "core/selftest/context.h"

namespace zanvel::agent_bridge::selftest {

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

// Writes the transcript fixture and checks the three text operations; the fixture's path, or
// none after a failure (its line printed, except for a failed write).
boost::asio::awaitable<std::optional<std::filesystem::path>> text_checks(runtime::Runtime& runtime,
                                                                         const std::filesystem::path& home);

// The fixture transcript: three message lines before 400 noise lines.
std::string transcript_fixture();

// A headless session refused and isolated, a tui session accepted and seen by the list and
// context tools; the tui session's client, still connected, or none.
boost::asio::awaitable<std::optional<selftest_harness::FakeAgent>> handshake_checks(
    std::string socket_path, std::string transcript_path, std::shared_ptr<Bridge> bridge);

}  // namespace zanvel::agent_bridge::selftest
