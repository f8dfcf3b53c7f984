#include "core/desktop/ports.h"

namespace zanvel::desktop {

PortResult<void> FieldPort::write_text(const std::string&, const WriteMode&) {
  return std::unexpected(InputActionError::unavailable("field writing", "this field port only reads"));
}

PortResult<void> FieldPort::put_on_clipboard(const std::string&) {
  return std::unexpected(InputActionError::unavailable("the clipboard", "this field port only reads"));
}

bool FieldPort::watch_focus(std::function<void()>) { return false; }

bool FieldPort::watch_field(std::function<void()>) { return false; }

}  // namespace zanvel::desktop
