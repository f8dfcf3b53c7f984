// The host op "act": reads an extension's action name and arguments, builds one pointer or
// keyboard action on the 0-1000 grid of the target display and has the pointer port perform it.
// Runs on the calling thread ("wait" sleeps it); safe from any thread.
#pragma once

#include <functional>
#include <string>

#include "core/plugins/host_services.h"

namespace zanvel::desktop {
class PointerPort;
}
namespace zanvel::screen {
class ScreenService;
}

namespace zanvel::plugins {

struct InputActionPorts {
  desktop::PointerPort* pointer = nullptr;  // absent: every action is refused
  screen::ScreenService* screen = nullptr;  // absent: the default display
  std::function<void(double seconds)> sleep = {};  // absent: the calling thread sleeps
};

// {"ok": true}, or the error text.
HostResult<Json> perform_input_action(const InputActionPorts& ports, const std::string& name, const Json& arguments);

}  // namespace zanvel::plugins
