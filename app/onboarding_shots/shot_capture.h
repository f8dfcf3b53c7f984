// One onboarding screenshot: captures the display, cuts the onboarding window out, and writes it
// unless it matches an earlier shot of the run, in which case it captures again for a while (the
// page has not repainted yet). Runs on the walking thread; the window place is read through the
// given function, which may hand the reading to the main thread.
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
#include "core/desktop/ports.h"

namespace zanvel::selftest::onboarding_shots {

inline constexpr std::chrono::milliseconds kRepaintWindow{2000};

struct ShotContext {
  desktop::ScreenPort* screen = nullptr;
  std::uint32_t display = 0;
  std::int32_t display_x = 0;  // the display's origin on the virtual desktop, physical
  std::int32_t display_y = 0;
  std::function<std::expected<WindowPlace, std::string>()> window_place;
  std::filesystem::path folder;
  // Frame hash to the name of the shot that produced it, for the whole run.
  std::map<std::uint64_t, std::string> seen;
  std::chrono::milliseconds repaint_window = kRepaintWindow;
};

// Writes folder / (name + ".png") and prints "ONBOARDING_SHOT PASS <path>" on standard output.
// Errors: "capture <name> failed: ...", the window place's error, the PNG writer's error, and
// "stale or identical frame: '<name>' matched '<earlier>' (hash <16 hex digits>)".
std::expected<std::filesystem::path, std::string> capture_step(ShotContext& context, std::string_view name);

}  // namespace zanvel::selftest::onboarding_shots
