// The one error type of the window shell: a readable text. Plain value; safe to copy between
// threads.
#pragma once

#include <string>

namespace zanvel::shell {

struct ShellError {
  std::string message;
};

}  // namespace zanvel::shell
