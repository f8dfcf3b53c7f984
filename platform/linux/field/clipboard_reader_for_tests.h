// Test support: another X client pasting from the clipboard. Every wait is bounded. For tests
// only.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/x11/connection.h"

namespace zanvel::platform::field::testing {

// Another X client: asks the clipboard's owner for `target` and takes the answer, waiting at
// most 5 s; none when the owner refused.
class ClipboardReader {
 public:
  ClipboardReader() : x_(*x11::XConnection::open()) {
    window_ = xcb_generate_id(x_->get());
    xcb_create_window(x_->get(), XCB_COPY_FROM_PARENT, window_, x_->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    x_->sync();
  }

  std::optional<std::string> read(const std::string& target, xcb_atom_t* type = nullptr) {
    const xcb_atom_t property = x_->atom("ZANVEL_TEST_PASTE");
    xcb_convert_selection(x_->get(), window_, x_->atom("CLIPBOARD"), x_->atom(target), property, XCB_CURRENT_TIME);
    xcb_flush(x_->get());
    auto notify = wait_for_notify();
    if (!notify || notify->property == XCB_ATOM_NONE) return std::nullopt;
    x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x_->get(), xcb_get_property(x_->get(), 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
    if (!reply) return std::nullopt;
    if (type != nullptr) *type = reply->type;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, data + xcb_get_property_value_length(reply.get()));
  }

  xcb_atom_t atom(const std::string& name) { return x_->atom(name); }

 private:
  std::optional<xcb_selection_notify_event_t> wait_for_notify() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pollfd fd{xcb_get_file_descriptor(x_->get()), POLLIN, 0};
    while (std::chrono::steady_clock::now() < until) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(x_->get())) {
        std::optional<xcb_selection_notify_event_t> notify;
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
          notify = *reinterpret_cast<xcb_selection_notify_event_t*>(event);
        }
        std::free(event);
        if (notify) return notify;
      }
      poll(&fd, 1, 50);
    }
    return std::nullopt;
  }

  std::shared_ptr<x11::XConnection> x_;
  xcb_window_t window_ = 0;
};

}  // namespace zanvel::platform::field::testing
