// The "cloud-coding" self-test: the coding endpoint on loopback against a stub gateway with a
// stub account signed in, its HTTP checks, then vek's registration and its removal. One line a
// check on standard output ("ok NAME" or "FAIL NAME"); a prerequisite prints only its failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/account/account_service.h"
#include "core/cloud_coding/config.h"
#include "core/cloud_coding/selftest_stub.h"
#include "core/selftest/context.h"

namespace zanvel::cloud_coding::selftest {

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

// Prints "ok NAME" or "FAIL NAME"; a failure clears `all_passed`.
void report_check(bool& all_passed, bool ok, std::string_view name);

// The folder standing in for the profile: ZANVEL_REGISTER_HOME when set, valid and not empty,
// else home/"register-home".
std::filesystem::path register_home(const std::filesystem::path& home);

// The endpoint's refusals, both answer shapes, the 429 pass-through and what reached the stub.
boost::asio::awaitable<void> endpoint_checks(boost::asio::any_io_executor executor, std::uint16_t port,
                                             const std::string& key, const selftest_stub::StubGateway& stub,
                                             bool& all_passed);

// Registration into vek's models.json and auth.json, vek's own run, then sign-out and removal.
boost::asio::awaitable<void> registration_checks(const std::filesystem::path& home,
                                                 const std::filesystem::path& register_home, const std::string& key,
                                                 account::AccountService& account,
                                                 std::optional<EndpointHandle>& endpoint, bool& all_passed,
                                                 std::uint16_t port);

}  // namespace zanvel::cloud_coding::selftest
