// One top-level window with one web view, known by its label. Created and owned by the Shell;
// callers keep a shared_ptr, and every operation on a closed window fails with
// "window '<label>' is closed". Main thread only (every method).
#pragma once

#include <cstdint>
#include <map>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/error.h"
#include "app/shell/window_settings.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace zanvel::shell {

class Shell;

// An RGBA image, rows top to bottom, 4 bytes a pixel, no padding.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

enum class ClickThrough {
  Off,  // the window takes pointer input everywhere
  On,   // pointer input passes through the whole window
};

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  const std::string& label() const { return label_; }
  bool is_closed() const { return window_ == nullptr; }

  std::expected<void, ShellError> show();
  std::expected<void, ShellError> hide();
  // Destroys the window and its web view and forgets the label. Closing twice is no error.
  std::expected<void, ShellError> close();
  std::expected<void, ShellError> center();
  std::expected<void, ShellError> unminimize();
  std::expected<void, ShellError> set_focus();
  std::expected<void, ShellError> set_always_on_top(bool on_top);
  std::expected<void, ShellError> set_focusable(bool focusable);
  std::expected<void, ShellError> set_title(std::string_view title);
  // Logical size of the inside of the window; a window the user cannot resize keeps exactly it.
  std::expected<void, ShellError> set_size(Size logical);
  // Physical position of the window's top-left corner on the screen.
  std::expected<void, ShellError> set_position(Point physical);
  std::expected<void, ShellError> set_click_through(ClickThrough mode);
  // Pointer input reaches the window only inside `interactive` (logical, window coordinates);
  // an empty list makes the whole window click-through.
  std::expected<void, ShellError> set_click_through_outside(const std::vector<Rect>& interactive);
  // Only URLs of the shell's schemes; others fail with "not a page of the shell: <url>".
  std::expected<void, ShellError> load_url(std::string_view url);
  std::expected<void, ShellError> set_background(Rgba color);

  std::expected<Point, ShellError> outer_position() const;  // physical
  // The screen position of the inside of the window (past the window manager's frame), physical.
  std::expected<Point, ShellError> inner_position() const;
  std::expected<Size, ShellError> inner_size() const;       // physical
  std::expected<double, ShellError> scale_factor() const;
  std::expected<bool, ShellError> is_visible() const;
  // The X11 window id, once the window is realised.
  std::expected<std::uint64_t, ShellError> native_handle() const;
  // The URL the web view shows now.
  std::expected<std::string, ShellError> current_url() const;

  // The window's pixels as the screen shows them (after compositing), physical size.
  std::expected<Image, ShellError> capture() const;

  // Delivers `event` with `payload` to the page when the page listens to it. Nothing happens
  // when it does not.
  std::expected<void, ShellError> emit(std::string_view event, const nlohmann::ordered_json& payload);

  // Runs `script` in the page, not waiting for it; for tests and fixtures.
  std::expected<void, ShellError> run_script(std::string_view script);

  // Moves the window with the pointer while the first button stays down; nothing when it is up.
  std::expected<void, ShellError> start_dragging();

  GtkWidget* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  friend class Shell;
  friend struct WindowAccess;
  Window(Shell& shell, std::string label) : shell_(&shell), label_(std::move(label)) {}
  std::expected<void, ShellError> require_open() const;
  void forget_widgets();

  Shell* shell_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  PageLoadHandler on_page_load_;
  // The logical size of a window the user cannot resize; none for a resizable window.
  std::optional<Size> fixed_size_;
  // The web process group of its view; empty for the shared process.
  std::string web_process_group_;
  // Listener counts of the page, by event name.
  std::map<std::string, int, std::less<>> page_listeners_;
};

}  // namespace zanvel::shell
