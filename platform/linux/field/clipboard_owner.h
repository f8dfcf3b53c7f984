// ClipboardOwner: holds text on the X CLIPBOARD selection for other programs to paste. It owns
// the selection from its own hidden window on its own X connection and answers requests for the
// text (UTF-8 targets and TARGETS) on its own thread until another program takes the clipboard
// or the owner is dropped. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/desktop/ports.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::field {

class ClipboardOwner {
 public:
  // Creates the window and starts the answering thread on `x`, which it keeps to itself.
  static desktop::PortResult<std::unique_ptr<ClipboardOwner>> create(std::shared_ptr<x11::XConnection> x);
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // Takes the clipboard with `text`; fails when the server does not give it to us.
  desktop::PortResult<void> put(const std::string& text);
  // Gives the clipboard up if we hold it, so that it holds nothing.
  void release();
  // How many times another program took the text so far.
  std::uint64_t times_taken();
  // Waits until the text was taken more than `seen` times in all, at most `limit`; false then.
  bool wait_taken_after(std::uint64_t seen, std::chrono::milliseconds limit);

 private:
  ClipboardOwner(std::shared_ptr<x11::XConnection> x, xcb_window_t window);
  // Whether our window holds the clipboard now, as the server says.
  bool owns();
  void drop_if_lost();
  void serve();
  void answer(const xcb_selection_request_event_t& request);
  bool send_text(const xcb_selection_request_event_t& request, xcb_atom_t property);

  std::shared_ptr<x11::XConnection> x_;
  xcb_window_t window_;
  xcb_atom_t clipboard_, targets_, utf8_, quit_;
  std::mutex mutex_;
  std::optional<std::string> text_;  // none when we do not own the clipboard
  std::uint64_t taken_ = 0;
  std::condition_variable taken_changed_;
  std::thread thread_;
};

}  // namespace zanvel::platform::field
