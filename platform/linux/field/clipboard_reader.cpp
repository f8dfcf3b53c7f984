#include "platform/linux/field/clipboard_reader.h"

#include <poll.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zanvel::platform::field {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kReadContext = "read the clipboard";
constexpr const char* kProperty = "_ZANVEL_CLIPBOARD_READ";
// The targets a text owner offers beside its text, and the text forms themselves.
constexpr std::array<std::string_view, 11> kPlainTextTargets = {
    "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "UTF8_STRING", "TEXT", "STRING", "COMPOUND_TEXT",
    "text/plain", "text/plain;charset=utf-8", "TEXT/PLAIN"};

bool has_owner(x11::XConnection& x) {
  x11::Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), x.atom("CLIPBOARD")), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

desktop::PortResult<std::unique_ptr<ClipboardReader>> ClipboardReader::open(const std::string& display) {
  auto x = x11::XConnection::open(display);
  if (!x) return std::unexpected(x.error());
  const xcb_window_t window = xcb_generate_id((*x)->get());
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  auto cookie = xcb_create_window_checked((*x)->get(), XCB_COPY_FROM_PARENT, window, (*x)->root(), 0, 0, 1, 1, 0,
                                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                                          &events);
  if (xcb_generic_error_t* error = xcb_request_check((*x)->get(), cookie)) {
    return std::unexpected(x11::take_error(kReadContext, error));
  }
  return std::unique_ptr<ClipboardReader>(new ClipboardReader(std::move(*x), window));
}

ClipboardReader::~ClipboardReader() {
  xcb_destroy_window(x_->get(), window_);
  xcb_flush(x_->get());
}

std::optional<std::string> ClipboardReader::read(const std::string& target, std::chrono::milliseconds limit,
                                                 xcb_atom_t* type) {
  const auto until = Clock::now() + limit;
  const xcb_atom_t property = x_->atom(kProperty);
  xcb_convert_selection(x_->get(), window_, x_->atom("CLIPBOARD"), x_->atom(target), property, XCB_CURRENT_TIME);
  xcb_flush(x_->get());
  auto notify = wait_for_notify(until);
  if (!notify || notify->property == XCB_ATOM_NONE) return std::nullopt;
  x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      x_->get(), xcb_get_property(x_->get(), 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
  if (!reply) return std::nullopt;
  if (type != nullptr) *type = reply->type;
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, data + xcb_get_property_value_length(reply.get()));
}

ClipboardContent ClipboardReader::content(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  if (!has_owner(*x_)) return {};
  auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()); };
  xcb_atom_t type = XCB_ATOM_NONE;
  auto targets = read("TARGETS", left(), &type);
  if (!targets || type != XCB_ATOM_ATOM || !only_plain_text(*targets)) return {ClipboardContent::Kind::Other, {}};
  auto text = read("UTF8_STRING", left(), &type);
  // An answer in pieces (INCR) is too large to borrow the clipboard for.
  if (!text || type != x_->atom("UTF8_STRING")) return {ClipboardContent::Kind::Other, {}};
  return {ClipboardContent::Kind::Text, std::move(*text)};
}

bool ClipboardReader::only_plain_text(const std::string& targets) {
  const std::size_t count = targets.size() / sizeof(xcb_atom_t);
  for (std::size_t i = 0; i < count; ++i) {
    xcb_atom_t offered = 0;
    std::memcpy(&offered, targets.data() + i * sizeof(xcb_atom_t), sizeof offered);
    bool plain = false;
    for (std::string_view name : kPlainTextTargets) plain = plain || offered == x_->atom(name);
    if (!plain) return false;
  }
  return count > 0;
}

std::optional<xcb_selection_notify_event_t> ClipboardReader::wait_for_notify(Clock::time_point until) {
  pollfd fd{xcb_get_file_descriptor(x_->get()), POLLIN, 0};
  while (true) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->get())) {
      std::optional<xcb_selection_notify_event_t> notify;
      if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
        notify = *reinterpret_cast<xcb_selection_notify_event_t*>(event);
      }
      std::free(event);
      if (notify) return notify;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || xcb_connection_has_error(x_->get())) return std::nullopt;
    poll(&fd, 1, static_cast<int>(left));
  }
}

}  // namespace zanvel::platform::field
