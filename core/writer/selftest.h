// The core self-test "writer": the writer flow checks against the in-memory FakeField and a
// scripted model, on a writer service built over the test's home folder.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::writer::selftest {

boost::asio::awaitable<bool> run(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::writer::selftest
