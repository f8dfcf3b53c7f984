// ScreenError: the one error of the screen service and the image operations. Its message is shown
// to the user or handed to the model unchanged. A plain value.
#pragma once

#include <string>

#include "core/desktop/input_action_error.h"

namespace zanvel::screen {

struct ScreenError {
  std::string message;

  static ScreenError from_port(const desktop::InputActionError& error) { return {error.message()}; }
  friend bool operator==(const ScreenError&, const ScreenError&) = default;
};

}  // namespace zanvel::screen
