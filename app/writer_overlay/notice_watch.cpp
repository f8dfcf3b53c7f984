#include "app/writer_overlay/notice_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "app/shell/main_loop.h"
#include "core/log/log.h"

// X11 last: its macros would clash with the headers above.
#include <glib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace zanvel::writer_overlay {

// The user's next key or button press anywhere, seen on a connection of its own, then
// `on_input` posted to the main thread once. Stops when dropped.
class NoticeWatch::InputWait {
 public:
  static std::unique_ptr<InputWait> open(std::function<void()> on_input) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 1;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
      XCloseDisplay(display);
      return nullptr;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    // Selected before the notice shows, so that no press in between is missed.
    XSync(display, False);
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
      XCloseDisplay(display);
      return nullptr;
    }
    return std::unique_ptr<InputWait>(new InputWait(display, opcode, wake, std::move(on_input)));
  }

  ~InputWait() {
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    XCloseDisplay(display_);
  }

 private:
  InputWait(Display* display, int opcode, int wake, std::function<void()> on_input)
      : display_(display), opcode_(opcode), wake_(wake), thread_([this, on_input = std::move(on_input)] {
          if (wait_for_input()) (void)shell::post(on_input);
        }) {}

  // True at the first key or button press; false when woken to stop or the connection broke.
  bool wait_for_input() {
    pollfd waits[] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
    while (true) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        const bool input = cookie->type == GenericEvent && cookie->extension == opcode_ &&
                           (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawButtonPress);
        if (input) return true;
      }
      if (::poll(waits, 2, -1) < 0 && errno != EINTR) return false;
      if (waits[1].revents != 0) return false;
      if ((waits[0].revents & (POLLHUP | POLLERR)) != 0) return false;
    }
  }

  Display* display_;
  int opcode_;
  int wake_;
  std::thread thread_;
};

NoticeWatch::NoticeWatch(Dismiss dismiss, std::chrono::milliseconds time) : dismiss_(std::move(dismiss)), time_(time) {}

NoticeWatch::~NoticeWatch() { stop(); }

void NoticeWatch::follow(const writer::WriterViewState& state) {
  const auto* status = std::get_if<writer::StatusMode>(&state.mode);
  if (status == nullptr) {
    stop();
    return;
  }
  if (shown_ != status->text) start(status->text);
}

void NoticeWatch::start(const std::string& text) {
  stop();
  shown_ = text;
  alive_ = std::make_shared<bool>(true);
  timer_ = g_timeout_add(static_cast<guint>(time_.count()), &NoticeWatch::on_time, this);
  std::weak_ptr<bool> alive = alive_;
  input_ = InputWait::open([this, alive] {
    if (alive.lock()) end_notice();
  });
  if (!input_) log::write_line("writer: notice input watch not started: the display cannot be opened");
}

void NoticeWatch::stop() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  input_.reset();
  alive_.reset();
  shown_.reset();
}

void NoticeWatch::end_notice() {
  if (!shown_) return;
  const std::string text = *shown_;
  stop();
  dismiss_(text);
}

int NoticeWatch::on_time(void* self) {
  auto* watch = static_cast<NoticeWatch*>(self);
  watch->timer_ = 0;
  watch->end_notice();
  return G_SOURCE_REMOVE;
}

}  // namespace zanvel::writer_overlay
