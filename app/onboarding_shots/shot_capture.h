// One onboarding screenshot: captures the display, cuts the onboarding window out, and writes it
// once it shows the frame the page reported (the screen follows the window's own pixels a little
// later) and it matches no earlier shot of the run; until then it captures again for a while.
// Runs on the walking thread; the window place is read through the given function, which may
// hand the reading to the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/onboarding_shots/shot_plan.h"
#include "app/selftest/ready_stamp.h"
#include "app/selftest/shots.h"
#include "core/desktop/ports.h"

namespace zanvel::selftest::onboarding_shots {

struct ShotContext {
  desktop::ScreenPort* screen = nullptr;
  std::uint32_t display = 0;
  std::int32_t display_x = 0;  // the display's origin on the virtual desktop, physical
  std::int32_t display_y = 0;
  std::function<std::expected<WindowPlace, std::string>()> window_place;
  std::filesystem::path folder;
  // Frame hash to the name of the shot that produced it, for the whole run.
  std::map<std::uint64_t, std::string> seen;
  std::chrono::milliseconds repaint_window = ready_stamp::kShowWait;
};

// Writes folder / (name + ".png") and prints "ONBOARDING_SHOT PASS <path>" on standard output.
// With a stamp (the page's report of the shot's frame), only a capture that shows it or a later
// one is taken. Errors: "capture <name> failed: ...", the window place's error, the PNG writer's
// error, "stamp <n> of '<name>' never reached the screen (its corner showed <m>)" and
// "stale or identical frame: '<name>' matched '<earlier>' (hash <16 hex digits>)".
std::expected<std::filesystem::path, std::string> capture_step(ShotContext& context, std::string_view name,
                                                               std::optional<int> stamp);

}  // namespace zanvel::selftest::onboarding_shots
