// Test support for window tests that drive the built program beside other desktop programs: the
// keyboard through XTest, the window manager's active window, the top-level windows of a process
// read over AT-SPI, and a scratch user with a real editor. Header only, so that it stays out of
// the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/desktop_program_for_tests.h"
#include "core/util/find_in_path.h"
#include "core/util/test_scratch.h"
#include "platform/linux/atspi/accessible.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zanvel::shell::testing {

inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The keyboard and the window manager's active window, as the user's session has them.
class Desktop {
 public:
  // A window that goes away while it is read gives an X error, which would end the process.
  Desktop() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); }
  ~Desktop() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool open() const { return display_ != nullptr; }

  // Two taps as fingers make them, 60 ms apart: well inside the double-tap window. The X server
  // waits out the gap itself, so a test thread held back on a busy machine cannot stretch it.
  void tap(KeySym key, int times) {
    constexpr unsigned long kTapGapMs = 60;
    const KeyCode code = XKeysymToKeycode(display_, key);
    for (int i = 0; i < times; ++i) {
      XTestFakeKeyEvent(display_, code, True, i == 0 ? CurrentTime : kTapGapMs);
      XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    XSync(display_, False);
  }

  // Types `text` key by key; lower-case letters, digits and spaces only.
  void type(const std::string& text) {
    for (const char c : text) press_and_release(c == ' ' ? XK_space : static_cast<KeySym>(c));
  }

  // The process of the active window; 0 when there is none.
  pid_t active_pid() {
    const Window active = read_window(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active == 0) return 0;
    return static_cast<pid_t>(read_window(active, "_NET_WM_PID", XA_CARDINAL));
  }

  // Whether a window of process `pid` titled `title` is managed and mapped.
  bool shows(pid_t pid, const std::string& title) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_CLIENT_LIST", False), 0,
                           4096, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
      return false;
    }
    bool shown = false;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && !shown; ++i) {
      if (static_cast<pid_t>(read_window(windows[i], "_NET_WM_PID", XA_CARDINAL)) != pid) continue;
      char* name = nullptr;
      XWindowAttributes attributes{};
      if (XFetchName(display_, windows[i], &name) && name != nullptr) {
        shown = title == name && XGetWindowAttributes(display_, windows[i], &attributes) &&
                attributes.map_state == IsViewable;
        XFree(name);
      }
    }
    XFree(data);
    return shown;
  }

 private:
  void press_and_release(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

  unsigned long read_window(Window window, const char* property, Atom type) {
    Atom got = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1, False, type, &got, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
      value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return value;
  }

  Display* display_;
};

// The name of the top-level window of process `pid` that holds an element `wanted` accepts,
// read over AT-SPI (atspi_init called); none when no window of it does.
inline std::optional<std::string> window_holding(pid_t pid,
                                                 const std::function<bool(const platform::atspi::Accessible&)>& wanted) {
  using platform::atspi::Accessible;
  using namespace std::chrono_literals;
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return std::nullopt;
  for (Accessible& app : desktop.children(500)) {
    if (app.pid() != static_cast<std::uint32_t>(pid)) continue;
    for (Accessible& frame : app.children(100)) {
      bool found = false;
      platform::atspi::walk(Accessible::share(frame.get()), {20000, 500, 10s}, [&](const Accessible& element) {
        found = wanted(element);
        return found ? platform::atspi::Visit::Stop : platform::atspi::Visit::Enter;
      });
      if (found) return frame.name();
    }
  }
  return std::nullopt;
}

inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// An editable field with the keyboard focus and exactly `text` in it. GTK makes an editor's
// accessible objects on the first questions: this one answers them.
inline std::function<bool(const platform::atspi::Accessible&)> focused_field_holding(std::string text) {
  return [text = std::move(text)](const platform::atspi::Accessible& element) {
    return element.has_state(ATSPI_STATE_FOCUSED) && element.has_state(ATSPI_STATE_EDITABLE) &&
           element.text(1000) == text;
  };
}

// The writer bar's instruction field with the keyboard focus: the bar's page takes keys.
inline bool is_focused_instruction(const platform::atspi::Accessible& element) {
  return element.name() == "Edit instruction" && element.has_state(ATSPI_STATE_FOCUSED);
}

// A scratch user of the built program beside a real editor (mousepad), under the test's HOME:
// the program's home (ZANVEL_HOME) past the first-run guide, a private runtime folder, a notes
// file holding `draft` for the editor, and AT-SPI ready in this process.
class EditorSession {
 public:
  // Why a session cannot run here; none when it can.
  static std::optional<std::string> unavailable() {
    if (std::getenv("DISPLAY") == nullptr) return "no X11 display";
    const char* path = std::getenv("PATH");
    if (!util::find_in_path("mousepad", path ? path : "")) return "mousepad is not installed";
    return std::nullopt;
  }

  explicit EditorSession(std::string draft) : user_(std::getenv("HOME")), home_(std::getenv("ZANVEL_HOME")),
                                              draft_(std::move(draft)) {
    std::filesystem::create_directories(home_);
    const std::filesystem::path runtime = user_ / "run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // A second start of the program then opens the chat.
    std::ofstream(home_ / "onboarding.json") << R"({"completedAt": 1})";
    std::ofstream(notes()) << draft_;
    atspi_init();
  }

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path notes() const { return user_ / "notes.txt"; }
  const std::string& draft() const { return draft_; }
  std::string log() const { return util::testing::file_text(home_ / "zanvel.log"); }

  // Whether the program's log says it launched within `limit`.
  bool launched(std::chrono::milliseconds limit) const {
    return wait_until([&] { return log().find("app: launched (inactive)") != std::string::npos; }, limit);
  }

  // The editor started on the notes with its own settings folders.
  std::unique_ptr<DesktopProgram> start_editor() const {
    return std::make_unique<DesktopProgram>(
        std::vector<std::string>{"mousepad", "--disable-server", notes().string()},
        std::vector<std::string>{"XDG_CONFIG_HOME=" + (user_ / "config").string(),
                                 "XDG_DATA_HOME=" + (user_ / "data").string()});
  }

  // Waits until `editor` is active with its field, focused and holding the draft, on the
  // accessibility desktop; what failed, or none.
  std::optional<std::string> wait_for_editor(Desktop& desktop, const DesktopProgram& editor) const {
    using namespace std::chrono_literals;
    if (!editor.started()) return "the editor did not start";
    if (!wait_until([&] { return desktop.active_pid() == editor.pid(); }, 20s)) return "the editor never became active";
    if (!wait_until([&] { return window_holding(editor.pid(), focused_field_holding(draft_)).has_value(); }, 20s)) {
      return "the editor's field never showed on the accessibility desktop";
    }
    return std::nullopt;
  }

 private:
  std::filesystem::path user_;
  std::filesystem::path home_;
  std::string draft_;
};

}  // namespace zanvel::shell::testing
