// The "dashboard-shot" self-test: the dashboard window on the scratch home filled with demo data,
// one PNG of the window's page (its inside, without the window manager's frame) per requested
// page ("home" by default, "all" for every page), each taken once the page reports it has
// rendered and the screen shows the report's ready stamp. Arguments: up to one page word, up to
// one output path (a file for one page, a folder for several), "--appearance light|dark". The
// store page reads a fixture index. Fails when a picture shows nothing or looks like another
// page's.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::dashboard_shot {

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::dashboard_shot
