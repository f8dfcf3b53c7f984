// AtspiField: the field port on an X11 session. Reads the focused text field over AT-SPI on the
// accessibility thread, writes by EditableText where the field offers it for a whole value and
// otherwise by XTest keys, and puts text on the CLIPBOARD selection. Every AT-SPI request has a
// time limit, so a stuck bus fails the call instead of holding it. Safe from any thread.
#pragma once

#include <memory>

#include "core/desktop/ports.h"
#include "platform/linux/desktop/x11_desktop.h"
#include "platform/linux/field/clipboard_owner.h"
#include "platform/linux/field/focused_element.h"
#include "platform/linux/input/keyboard.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::field {

class AtspiField : public desktop::FieldPort {
 public:
  // `keys` types, `windows` names the active window when no focus event was seen, `clipboard`
  // holds the text put there.
  AtspiField(std::shared_ptr<x11::XConnection> keys, std::shared_ptr<desktop_port::X11Desktop> windows,
             std::unique_ptr<ClipboardOwner> clipboard);

  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override;
  desktop::PortResult<void> write_text(const std::string& text, const desktop::WriteMode& mode) override;
  desktop::PortResult<void> put_on_clipboard(const std::string& text) override;
  // Focus events of the accessibility bus.
  bool watch_focus(std::function<void()> moved) override;

 private:
  std::optional<ActiveWindow> active_window();

  input::KeySender keys_;
  std::shared_ptr<desktop_port::X11Desktop> windows_;
  std::unique_ptr<ClipboardOwner> clipboard_;
};

}  // namespace zanvel::platform::field
