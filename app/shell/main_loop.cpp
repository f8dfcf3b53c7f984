#include "app/shell/main_loop.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <gtk/gtk.h>

#include "app/shell/gl_rendering.h"

namespace zanvel::shell {
namespace {

struct LoopState {
  std::mutex mutex;
  std::thread::id main_thread;
  bool initialised = false;
  bool ended = false;
  GMainLoop* loop = nullptr;
  int exit_code = 0;
};

LoopState& loop_state() {
  static LoopState* state = new LoopState();
  return *state;
}

gboolean run_posted_step(gpointer data) {
  std::unique_ptr<std::function<void()>> step(static_cast<std::function<void()>*>(data));
  (*step)();
  return G_SOURCE_REMOVE;
}

}  // namespace

std::expected<void, ShellError> init_main_loop(const Identity& identity) {
  auto& state = loop_state();
  {
    std::lock_guard lock(state.mutex);
    if (state.initialised) {
      if (state.main_thread == std::this_thread::get_id()) {
        return {};
      }
      return std::unexpected(ShellError{"main loop already runs on another thread"});
    }
  }
  limit_software_raster_threads();
  // Windows need X11: the input shape and the window ids are X11 facilities.
  gdk_set_allowed_backends("x11");
  g_set_prgname(identity.program_class.c_str());
  g_set_application_name(identity.application_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(ShellError{"cannot open the X11 display"});
  }
  // gtk_init sets the class from the program name with its first letter raised: set ours after.
  gdk_set_program_class(identity.program_class.c_str());
  gtk_window_set_default_icon_name(identity.desktop_entry.c_str());
  std::lock_guard lock(state.mutex);
  state.main_thread = std::this_thread::get_id();
  state.loop = g_main_loop_new(nullptr, FALSE);
  state.initialised = true;
  return {};
}

bool on_main_thread() {
  auto& state = loop_state();
  std::lock_guard lock(state.mutex);
  return state.initialised && state.main_thread == std::this_thread::get_id();
}

bool post(std::function<void()> step) {
  auto& state = loop_state();
  std::lock_guard lock(state.mutex);
  if (!state.initialised || state.ended) {
    return false;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_step, new std::function<void()>(std::move(step)),
                  nullptr);
  return true;
}

int run_event_loop() {
  auto& state = loop_state();
  GMainLoop* loop = nullptr;
  {
    std::lock_guard lock(state.mutex);
    if (!state.initialised || state.ended) {
      return state.exit_code;
    }
    loop = state.loop;
  }
  g_main_loop_run(loop);
  std::lock_guard lock(state.mutex);
  return state.exit_code;
}

void exit_event_loop(int code) {
  auto& state = loop_state();
  std::lock_guard lock(state.mutex);
  if (!state.initialised || state.ended) {
    return;
  }
  state.exit_code = code;
  state.ended = true;
  g_main_loop_quit(state.loop);
}

}  // namespace zanvel::shell
