#include "platform/linux/input/x11_talk_key.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <future>
#include <optional>
#include <thread>

namespace zanvel::platform::input {

namespace {

using desktop::InputActionError;
using desktop::TalkKeyEvent;
using desktop::TalkKeyKind;

constexpr const char* kContext = "talk key";

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Right Ctrl's state as the raw events show it; the event a key change gives, if any.
class RightControl {
 public:
  explicit RightControl(int keycode) : keycode_(keycode) {}

  std::optional<TalkKeyKind> on_key(int keycode, bool down) {
    if (keycode == keycode_) {
      if (down == held_) {
        return std::nullopt;
      }
      held_ = down;
      return down ? TalkKeyKind::Press : TalkKeyKind::Release;
    }
    if (down && held_) {
      return TalkKeyKind::OtherKey;
    }
    return std::nullopt;
  }

 private:
  int keycode_;
  bool held_ = false;
};

struct Watch {
  DisplayPtr display;
  int xi_opcode = 0;
  int keycode = 0;
};

std::expected<Watch, InputActionError> open_watch() {
  Watch watch;
  watch.display.reset(XOpenDisplay(nullptr));
  if (!watch.display) {
    return std::unexpected(InputActionError::unavailable(kContext, "no X display answers"));
  }
  Display* display = watch.display.get();
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &watch.xi_opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    return std::unexpected(InputActionError::unavailable(kContext, "the display has no XInput 2"));
  }
  watch.keycode = XKeysymToKeycode(display, XK_Control_R);
  if (watch.keycode == 0) {
    return std::unexpected(InputActionError::unavailable(kContext, "no key gives right Ctrl"));
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  return watch;
}

void read_events(Watch& watch, RightControl& key, const runtime::Sender<TalkKeyEvent>& events) {
  Display* display = watch.display.get();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != watch.xi_opcode ||
        !XGetEventData(display, cookie)) {
      continue;
    }
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      if (auto kind = key.on_key(raw->detail, cookie->evtype == XI_RawKeyPress)) {
        // A driver that has gone is no reason to stop watching.
        (void)events.try_send({*kind, runtime::now()});
      }
    }
    XFreeEventData(display, cookie);
  }
}

// An eventfd that the guard writes to end the watch: the thread sleeps on it and the X
// connection together.
class StopSignal {
 public:
  StopSignal() : fd_(eventfd(0, EFD_CLOEXEC)) {}
  ~StopSignal() {
    if (fd_ >= 0) close(fd_);
  }
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void raise() const {
    const std::uint64_t one = 1;
    (void)!write(fd_, &one, sizeof one);
  }

 private:
  int fd_;
};

void run_watch(runtime::Sender<TalkKeyEvent> events,
               std::promise<std::expected<void, InputActionError>> report,
               std::shared_ptr<StopSignal> stop) {
  pthread_setname_np(pthread_self(), "zanvel-talk-key");
  auto watch = open_watch();
  if (!watch) {
    report.set_value(std::unexpected(watch.error()));
    return;
  }
  report.set_value({});
  RightControl key(watch->keycode);
  pollfd descriptors[] = {{ConnectionNumber(watch->display.get()), POLLIN, 0}, {stop->fd(), POLLIN, 0}};
  for (;;) {
    read_events(*watch, key, events);
    if (poll(descriptors, 2, -1) < 0 && errno != EINTR) {
      return;
    }
    if (descriptors[1].revents != 0 || (descriptors[0].revents & (POLLERR | POLLHUP))) {
      return;
    }
  }
}

class X11TalkKeyGuard : public desktop::TalkKeyGuard {
 public:
  X11TalkKeyGuard(std::thread thread, std::shared_ptr<StopSignal> stop)
      : thread_(std::move(thread)), stop_(std::move(stop)) {}
  ~X11TalkKeyGuard() override {
    stop_->raise();
    thread_.join();
  }

 private:
  std::thread thread_;
  std::shared_ptr<StopSignal> stop_;
};

}  // namespace

desktop::PortResult<std::unique_ptr<desktop::TalkKeyGuard>> X11TalkKey::start(
    runtime::Sender<TalkKeyEvent> events) {
  std::promise<std::expected<void, InputActionError>> report;
  auto started = report.get_future();
  auto stop = std::make_shared<StopSignal>();
  if (!stop->valid()) {
    return std::unexpected(InputActionError::failed("start talk-key thread", "no eventfd"));
  }
  std::thread thread;
  try {
    thread = std::thread(run_watch, std::move(events), std::move(report), stop);
  } catch (const std::system_error& e) {
    return std::unexpected(InputActionError::failed("start talk-key thread", e.what()));
  }
  auto outcome = started.get();
  if (!outcome) {
    thread.join();
    return std::unexpected(outcome.error());
  }
  return std::make_unique<X11TalkKeyGuard>(std::move(thread), std::move(stop));
}

}  // namespace zanvel::platform::input
