#include "platform/linux/x11/connection.h"

#include <fmt/format.h>

#include <optional>

namespace zanvel::platform::x11 {

desktop::InputActionError x_error(std::string context, const xcb_generic_error_t* error) {
  constexpr std::uint8_t kBadAccess = 10;
  if (error != nullptr && error->error_code == kBadAccess) {
    return desktop::InputActionError::not_allowed(std::move(context));
  }
  std::string cause = error == nullptr
                          ? "the X server did not answer"
                          : fmt::format("X error {} (request {}.{})", error->error_code,
                                        error->major_code, error->minor_code);
  return desktop::InputActionError::failed(std::move(context), cause);
}

desktop::InputActionError take_error(std::string context, xcb_generic_error_t* error) {
  desktop::InputActionError result = x_error(std::move(context), error);
  std::free(error);
  return result;
}

std::expected<std::shared_ptr<XConnection>, desktop::InputActionError> XConnection::open(
    const std::string& display) {
  int screen_number = 0;
  xcb_connection_t* connection =
      xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return std::unexpected(
        desktop::InputActionError::unavailable("X display", "no X display answers"));
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(connection);
    return std::unexpected(desktop::InputActionError::unavailable("X display", "no screen"));
  }
  return std::shared_ptr<XConnection>(new XConnection(connection, it.data, screen_number));
}

XConnection::~XConnection() { xcb_disconnect(connection_); }

xcb_atom_t XConnection::atom(std::string_view name) {
  std::lock_guard lock(atoms_mutex_);
  if (auto found = atoms_.find(name); found != atoms_.end()) return found->second;
  auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data());
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
  if (!reply) return XCB_ATOM_NONE;
  atoms_.emplace(std::string(name), reply->atom);
  return reply->atom;
}

void XConnection::sync() {
  Reply<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::optional<std::uint32_t> read_cardinal(XConnection& x, xcb_window_t window, xcb_atom_t property) {
  auto cookie = xcb_get_property(x.get(), 0, window, property, XCB_ATOM_ANY, 0, 1);
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.get(), cookie, nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
    return std::nullopt;
  }
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace zanvel::platform::x11
