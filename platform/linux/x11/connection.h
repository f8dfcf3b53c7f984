// XConnection: one XCB connection of a desktop port, never GDK's, with the first screen's root
// and a cache of interned atoms. XCB is thread-safe, and so is the atom cache: any thread may
// use one connection.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/desktop/input_action_error.h"

namespace zanvel::platform::x11 {

// Replies and errors that XCB hands out are freed with free().
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// BadAccess is "not allowed"; every other X error is a failure of `context`.
desktop::InputActionError x_error(std::string context, const xcb_generic_error_t* error);
// The same for an error XCB handed out, which it frees.
desktop::InputActionError take_error(std::string context, xcb_generic_error_t* error);

class XConnection {
 public:
  // Opens `display` (DISPLAY when empty). Unavailable when no X display answers.
  static std::expected<std::shared_ptr<XConnection>, desktop::InputActionError> open(
      const std::string& display = {});

  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection();

  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return screen_->root; }
  const xcb_screen_t& screen() const { return *screen_; }
  int screen_number() const { return screen_number_; }
  // The atom of `name`, interned once; XCB_ATOM_NONE when the server cannot answer.
  xcb_atom_t atom(std::string_view name);
  // Waits until the server has handled every request sent so far.
  void sync();

 private:
  XConnection(xcb_connection_t* connection, const xcb_screen_t* screen, int screen_number)
      : connection_(connection), screen_(screen), screen_number_(screen_number) {}

  xcb_connection_t* connection_;
  const xcb_screen_t* screen_;
  int screen_number_;
  std::mutex atoms_mutex_;
  std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

// The first 32-bit value of `property` on `window`, none when it is missing.
std::optional<std::uint32_t> read_cardinal(XConnection& x, xcb_window_t window, xcb_atom_t property);

}  // namespace zanvel::platform::x11
