// The "sealed" self-test: the start-up checks of the built-in gateway values, the four live cases
// against the real gateway and the unsealed probe (only with the argument "live"), then the
// four hermetic cases. Writes one line a case to standard output once all have run.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/cloud/sealed_client.h"
#include "core/selftest/context.h"

namespace zanvel::account::sealed_selftest {

boost::asio::awaitable<bool> run(selftest::SelftestContext context);

// True when a GET of "health" below `address` answers 200 within 20 s.
boost::asio::awaitable<bool> health_ok(const cloud::SealedClient& client, const std::string& address);

// The fetch fails with UnreleasedDigest, and a request through the same client is not answered.
boost::asio::awaitable<bool> expect_refused(const boost::urls::url& address, const std::set<std::string>& digests);

}  // namespace zanvel::account::sealed_selftest
