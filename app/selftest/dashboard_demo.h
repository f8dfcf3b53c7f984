// Sample content for the dashboard's self-tests: memory notes and core lines, three activity
// snapshots and a day summary, the morning brief with one delivered nudge, a capture ignore list,
// an MCP server overview and the registrations file, written through the stores the pages read.
// Every step that fails is skipped; data already there is kept where the content says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/dashboard/dashboard_state.h"

namespace zanvel::selftest::demo {

void seed_demo_data(const zanvel::dashboard::DashboardState& dash);

// Texts of the sample content that the dashboard page `page` shows once seeded; none for a page
// that shows no sample content.
std::vector<std::string> seeded_texts(std::string_view page);

}  // namespace zanvel::selftest::demo
