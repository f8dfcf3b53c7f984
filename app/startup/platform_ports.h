// The platform port bundle: one Linux implementation of each desktop port that exists, each on
// its own X connection, built once at start-up and handed out as shared handles. Without an X
// display there is no bundle. Built on the main thread; the ports themselves are thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/desktop/ports.h"

namespace zanvel::app {

struct PlatformPorts {
  std::shared_ptr<desktop::ScreenPort> screen;
  std::shared_ptr<desktop::PointerPort> pointer;
  std::shared_ptr<desktop::DesktopPort> desktop;
  std::shared_ptr<desktop::ActivityPort> activity;
  std::shared_ptr<desktop::FieldPort> field;
  // Opens its own X connection when started.
  std::shared_ptr<desktop::TalkKeyPort> talk_key;
};

// The bundle for `display` (DISPLAY when empty); none, with one log line, when a port cannot
// reach the X display.
std::optional<PlatformPorts> platform_ports(const std::string& display = {});

}  // namespace zanvel::app
