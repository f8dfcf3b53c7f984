// What the "dashboard-shot" pictures must show: every page its own content, judged on the page
// area right of the sidebar on a coarse luma grid. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/selftest/shots.h"

namespace zanvel::selftest::dashboard_shot {

struct PagePicture {
  std::string page;
  shots::RgbaImage image;
};

// The first fault among the pictures, none when each shows content of its own: "<page> shows
// nothing" when at most 1% of its page area's cells differ from the area's ground, "<page>
// looks like <other page>" when at most 2% of their page areas' cells differ.
std::optional<std::string> content_fault(const std::vector<PagePicture>& pictures);

}  // namespace zanvel::selftest::dashboard_shot
