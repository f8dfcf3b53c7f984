// The "dashboard" self-test: the dashboard's state on the scratch home with the demo data, every
// built page record checked for complete content, then the appearance and privacy settings
// changed through the dashboard and read back. No window.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "app/dashboard/dashboard_state.h"
#include "core/selftest/context.h"

namespace zanvel::selftest::dashboard {

boost::asio::awaitable<bool> run(SelftestContext context);

// Glass clarity clamped and stored with its style and the video choice; the ignore list kept
// through a save and a fresh load. Prints the first failure.
bool check_appearance_and_privacy(const zanvel::dashboard::DashboardState& dash, const std::filesystem::path& home);

}  // namespace zanvel::selftest::dashboard
