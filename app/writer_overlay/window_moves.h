// X11 watch of the desktop's active window: tells its listeners each time that window is moved
// or resized (made full-screen included), from the window's ConfigureNotify, and follows the
// active window through the root's _NET_ACTIVE_WINDOW. Nothing is read between events.
#pragma once

#include <functional>
#include <memory>

namespace zanvel::writer_overlay {

class WindowMoves {
 public:
  // Main thread; without an X11 display it never calls.
  WindowMoves();
  ~WindowMoves();
  WindowMoves(const WindowMoves&) = delete;
  WindowMoves& operator=(const WindowMoves&) = delete;

  // Adds a listener, called on the main thread; safe from any thread.
  void listen(std::function<void()> moved);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zanvel::writer_overlay
