// AtspiField: the field port on an X11 session. Reads the focused text field over AT-SPI in the
// accessibility helper process, writes by EditableText where the field offers it for a whole
// value (in a GTK text view by a paste over everything, one undo step there) and otherwise by
// XTest keys, and puts text on the CLIPBOARD selection. Every AT-SPI request has a time limit,
// so a stuck bus fails the call instead of holding it. Safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/desktop/ports.h"
#include "platform/linux/desktop/x11_desktop.h"
#include "platform/linux/field/clipboard_owner.h"
#include "platform/linux/field/clipboard_reader.h"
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
  bool watch_field(std::function<void()> changed) override;

 private:
  std::optional<ActiveWindow> active_window();

  // A whole value for a GTK text view as one undo step: a paste over everything, else a set.
  desktop::PortResult<void> replace_in_one_step(const std::string& text);
  enum class Paste { Done, NotTried, Refused, Unanswered };
  // Selects all and pastes `text` from the clipboard, then puts back what the clipboard held.
  Paste paste_over_all(const std::string& text);
  // Whether the focused field's text becomes `text` within a short time.
  bool settles_on(const std::string& text);

  input::KeySender keys_;
  std::shared_ptr<desktop_port::X11Desktop> windows_;
  std::unique_ptr<ClipboardOwner> clipboard_;
  std::mutex paste_mutex_;
  std::unique_ptr<ClipboardReader> reader_;
};

}  // namespace zanvel::platform::field
