// The self-tests on the repository extensions: "extension-call" installs each of the six and
// calls it, "local-models" has one lend a loopback model server to the provider, and
// "cloud-handoff" runs a hand-off turn against a loopback cloud mock. Lines on standard output.
#pragma once

#include <functional>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::plugins::selftest {

boost::asio::awaitable<bool> run_extension_call(::zanvel::selftest::SelftestContext context);
boost::asio::awaitable<bool> run_local_models(::zanvel::selftest::SelftestContext context);
// Before the run's runtime starts, while the process has one thread: binds the stub model
// server's listener for "local-models" and sets the variables the extension reads. The step it
// gives unsets them once the runtime has stopped.
std::function<void()> prepare_local_models();
boost::asio::awaitable<bool> run_cloud_handoff(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::plugins::selftest
