// ClipboardReader: another X client asking the CLIPBOARD's owner for its contents, on an X
// connection of its own. Every wait is bounded by the limit the caller gives.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/desktop/ports.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::field {

// What the clipboard holds, as far as a paste that borrows it can put it back.
struct ClipboardContent {
  enum class Kind { Empty, Text, Other };
  Kind kind = Kind::Empty;
  std::string text;  // for Text
};

class ClipboardReader {
 public:
  // Opens its own connection to the display of `display` (DISPLAY when empty).
  static desktop::PortResult<std::unique_ptr<ClipboardReader>> open(const std::string& display = {});
  ~ClipboardReader();
  ClipboardReader(const ClipboardReader&) = delete;
  ClipboardReader& operator=(const ClipboardReader&) = delete;

  // The owner's answer for `target`, with its type; none when it refused, there is no owner, or
  // nothing came within `limit`.
  std::optional<std::string> read(const std::string& target, std::chrono::milliseconds limit,
                                  xcb_atom_t* type = nullptr);

  // Empty without an owner; Text when every target offered is a form of plain text (the text
  // then read as UTF-8); Other for anything else, or when the owner does not answer in `limit`.
  ClipboardContent content(std::chrono::milliseconds limit);

  xcb_atom_t atom(const std::string& name) { return x_->atom(name); }

 private:
  ClipboardReader(std::shared_ptr<x11::XConnection> x, xcb_window_t window) : x_(std::move(x)), window_(window) {}
  std::optional<xcb_selection_notify_event_t> wait_for_notify(std::chrono::steady_clock::time_point until);
  bool only_plain_text(const std::string& targets);

  std::shared_ptr<x11::XConnection> x_;
  xcb_window_t window_;
};

}  // namespace zanvel::platform::field
