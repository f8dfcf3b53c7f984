// The "onboarding-shots" self-test: photographs the real onboarding page in each of its 28 steps
// and each tour step finished, 41 PNG files in the folder named by the first argument outside the
// "-key value" pairs (else "onboarding-shots" in the home folder). Passes when all are written and
// each differs from every one before it.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::onboarding_shots {

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::onboarding_shots
