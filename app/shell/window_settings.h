// The settings a window is created with. Plain value; safe to copy between threads.
// Sizes and positions are logical units unless a field says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zanvel::shell {

class Window;

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

// A rectangle in the window's own logical coordinates.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

enum class PageLoad { Started, Finished };

// Called on the main thread at each start and finish of a page load in the window.
using PageLoadHandler = std::function<void(Window&, PageLoad)>;

struct WindowSettings {
  std::string label;
  // A full URL of one of the shell's schemes; page_url("index.html?view=chat") for app pages.
  std::string url;
  std::string title;
  Size size{800, 600};
  std::optional<Size> min_size;
  std::optional<Point> position;  // none: the window manager places it (or centred)
  bool resizable = true;
  bool visible = true;
  // A window made hidden is realized at once, its view sized and laid out; false leaves both to
  // its first show. WebKit holds the first draw of a view sized while hidden until the web
  // process paints it, and the main thread serves no page file meanwhile.
  bool realized_while_hidden = true;
  bool transparent = false;  // RGBA visual, window and web view backgrounds clear
  // A web process of its own instead of the one the other views share: what its page runs
  // (model-written drawings) can then cost only this view.
  bool own_web_process = false;
  // Names a web process that only the views of this group share, apart from the one the other
  // views share: it starts with the group's first view and ends when its last view closed, and
  // all that their pages held goes with it.
  std::string web_process_group;
  bool decorated = true;
  bool always_on_top = false;
  // Override-redirect: no window manager frames, places or stacks it, so that its input shape is
  // what the screen has (a full-screen overlay then lets every click through to the desktop).
  bool unmanaged = false;
  bool focused = true;       // takes the focus when shown
  bool focusable = true;     // may take the keyboard focus at all
  bool skip_taskbar = false;
  bool shadow = true;
  bool centered = false;
  std::optional<Rgba> background;  // window and web view; ignored when transparent
  PageLoadHandler on_page_load;
  // Called on the main thread each time the window loses the keyboard focus.
  std::function<void(Window&)> on_focus_out;
  // Called on the main thread once the window is gone: closed by the user, by close() or with
  // the shell.
  std::function<void()> on_closed;
};

}  // namespace zanvel::shell
