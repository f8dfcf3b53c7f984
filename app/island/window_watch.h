// What the island-family windows share for pointer input: one `WindowWatch` per window label
// (applied size, pointer grab, mode), the hit rectangles each page reported, and applying a
// frame to a window. Click-through is the window's X11 input shape: normally exactly the page's
// hit rectangles, the whole window while the page drags, flies or holds the pointer.
// The registries are safe from any thread; the functions taking a Window run on the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/island/geometry.h"
#include "app/shell/error.h"
#include "core/json/describe.h"

namespace zanvel::shell {
class Shell;
class Window;
}  // namespace zanvel::shell

namespace zanvel::island {

struct HitRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
constexpr auto describe_json(json::Tag<HitRect>) {
  return json::record("HitRect", json::field("x", &HitRect::x), json::field("y", &HitRect::y),
                      json::field("width", &HitRect::width), json::field("height", &HitRect::height));
}

// Whether a logical point of the window lies in a rectangle (left and top edges inside).
bool hit(const std::vector<HitRect>& rects, double x, double y);

struct WatchFlags {
  bool grabbed = false;
  std::optional<IslandMode> mode;
};

// A window's watch sleeps until its desktop changes; whatever changes its flags or its hit
// rectangles wakes it through the watch's wake descriptor.
class WindowWatch {
 public:
  WindowWatch();
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  WatchFlags flags() const;
  void set_grabbed(bool grabbed);
  // Stores the mode and the rounded size; true when the size differs from the one applied last.
  bool note_frame(IslandMode mode, std::int32_t width, std::int32_t height);
  // Forgets everything, as for a new window.
  void reset();

  // Readable (an eventfd) once `wake` was called and until the watch reads it.
  int wake_fd() const { return wake_fd_; }
  void wake() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::pair<std::int32_t, std::int32_t>> applied_size_;
  WatchFlags flags_;
  int wake_fd_ = -1;
};

// One WindowWatch per label, created on first use, reset when its window closes.
class WatchRegistry {
 public:
  std::shared_ptr<WindowWatch> get(const std::string& label);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<WindowWatch>> watches_;
};

class HitRectMap {
 public:
  void set(const std::string& label, std::vector<HitRect> rects);
  std::vector<HitRect> get(const std::string& label) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<HitRect>> rects_;
};

// `value` rounded (halves away from zero) and saturated to 32 bits; not a number is 0.
std::int32_t to_int32(double value);

// The watch of `window`'s label in `app`'s registry (made on first use).
std::shared_ptr<WindowWatch> watch_of(shell::Shell& app, const std::string& label);

// Resizes (when the rounded size changed, at least 16 x 16) and moves the window to the frame;
// in drag and flight the whole window takes input. Main thread.
std::expected<void, shell::ShellError> apply_frame(shell::Shell& app, shell::Window& window,
                                                   const IslandWindowFrame& frame,
                                                   const std::vector<IslandDisplay>& displays);

// Sets the window's input shape for its current flags: the whole window while grabbed, dragging
// or flying, else its page's hit rectangles. Main thread.
std::expected<void, shell::ShellError> apply_input_shape(shell::Shell& app, shell::Window& window);

// The page's `set_interactive`: stores the rectangles, sends the island its state on the first
// report, and reshapes the window. Main thread.
void set_hit_rects(shell::Shell& app, shell::Window& window, std::vector<HitRect> rects);

// The page's `island_pointer_grab`. Main thread.
std::expected<void, shell::ShellError> set_pointer_grab(shell::Shell& app, shell::Window& window, bool grabbed);

}  // namespace zanvel::island
