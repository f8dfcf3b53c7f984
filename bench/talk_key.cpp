// The talk key on the X display (run under scripts/with-display.sh): an XTest key-down of right
// Ctrl until the talk driver takes its press (it asks its route then), beside a bare XInput2
// raw-event listener hearing the same key-down; and how late HoldStarted comes past 400 ms after
// the key-down, beside its floor: the bare listener's delay (the hook stamps the press when it
// hears it) plus a bare runtime timer's lateness. Also the process's CPU while the driver waits
// for a key. Prints medians; the goal is each at most twice its floor. Exits 1 when it is missed.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/resource.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "bench/verdict.h"
#include "core/agent/talk_driver.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"
#include "platform/linux/input/x11_talk_key.h"
#include "platform/linux/x11/connection.h"

namespace {

using namespace zanvel;
using namespace std::chrono_literals;
using Instant = runtime::Clock::time_point;

constexpr int kSamples = 30;

double median_ms(std::vector<runtime::Clock::duration> samples) {
  std::sort(samples.begin(), samples.end());
  return std::chrono::duration<double, std::milli>(samples[samples.size() / 2]).count();
}

// A bare XInput2 listener: the instant of each right Ctrl raw key-down, from a thread of its own.
class BareListener {
 public:
  BareListener() : display_(XOpenDisplay(nullptr)) {
    int event = 0, error = 0;
    XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error);
    keycode_ = XKeysymToKeycode(display_, XK_Control_R);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~BareListener() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }
  std::future<Instant> next() {
    std::lock_guard lock(mutex_);
    promise_ = std::promise<Instant>();
    return promise_.get_future();
  }
  int keycode() const { return keycode_; }

 private:
  void run() {
    pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      poll(&descriptor, 1, 100);
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.xcookie.type != GenericEvent || event.xcookie.extension != opcode_ ||
            !XGetEventData(display_, &event.xcookie)) {
          continue;
        }
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        if (raw->detail == keycode_) {
          std::lock_guard lock(mutex_);
          promise_.set_value(runtime::now());
        }
        XFreeEventData(display_, &event.xcookie);
      }
    }
  }

  Display* display_;
  int opcode_ = 0;
  int keycode_ = 0;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::promise<Instant> promise_;
  std::thread thread_;
};

void key(platform::x11::XConnection& x, int keycode, bool down) {
  xcb_test_fake_input(x.get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<std::uint8_t>(keycode),
                      XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  x.sync();
}

// The driver over the real talk key; each gesture comes out with the instant it was taken.
struct DriverRun {
  std::mutex mutex;
  std::promise<Instant> routed;
  std::promise<Instant> hold_started;
  std::promise<Instant> released;
};

boost::asio::awaitable<void> take_gestures(runtime::Receiver<agent::TalkGesture> gestures, DriverRun& run) {
  while (auto gesture = co_await gestures.recv()) {
    std::lock_guard lock(run.mutex);
    if (*gesture == agent::TalkGesture::HoldStarted) run.hold_started.set_value(runtime::now());
    if (*gesture == agent::TalkGesture::HoldReleased) run.released.set_value(runtime::now());
  }
}

agent::TalkRoute stamp_route(DriverRun& run) {
  std::lock_guard lock(run.mutex);
  run.routed.set_value(runtime::now());
  return agent::TalkRoute::Voice;
}

double ratio(double measured, double floor) { return floor > 0 ? measured / floor : 0; }

runtime::Clock::duration cpu_time() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

boost::asio::awaitable<Instant> bare_timer(Instant deadline) {
  co_await runtime::sleep_until(deadline);
  co_return runtime::now();
}

}  // namespace

int main() {
  auto loop = runtime::Runtime::create({2, 1});
  auto x = platform::x11::XConnection::open();
  if (!loop || !x) {
    std::fprintf(stderr, "talk_key: needs a runtime and an X display\n");
    return 1;
  }
  BareListener bare;
  platform::input::X11TalkKey talk_key;
  DriverRun run;
  auto [sender, gestures] = runtime::channel<agent::TalkGesture>(agent::kGestureQueueCapacity);
  runtime::spawn((*loop)->executor(), take_gestures(std::move(gestures), run));
  runtime::spawn((*loop)->executor(),
                 [](platform::input::X11TalkKey& key, DriverRun& run,
                    runtime::Sender<agent::TalkGesture> out) -> boost::asio::awaitable<void> {
                   co_await agent::run_talk_driver(key, [&run] { return stamp_route(run); }, std::move(out));
                 }(talk_key, run, std::move(sender)));
  std::this_thread::sleep_for(300ms);

  const auto idle_cpu_from = cpu_time();
  const Instant idle_from = runtime::now();
  std::this_thread::sleep_for(3s);
  const double idle_share = 100.0 * std::chrono::duration<double>(cpu_time() - idle_cpu_from).count() /
                            std::chrono::duration<double>(runtime::now() - idle_from).count();

  std::vector<runtime::Clock::duration> to_driver, to_bare, hold_late, timer_late, hold_floor;
  for (int i = 0; i < kSamples; ++i) {
    {
      std::lock_guard lock(run.mutex);
      run.routed = {};
      run.hold_started = {};
      run.released = {};
    }
    auto routed = run.routed.get_future();
    auto hold = run.hold_started.get_future();
    auto released = run.released.get_future();
    auto heard = bare.next();
    const Instant down = runtime::now();
    key(**x, bare.keycode(), true);
    if (routed.wait_for(2s) != std::future_status::ready || heard.wait_for(2s) != std::future_status::ready ||
        hold.wait_for(2s) != std::future_status::ready) {
      std::fprintf(stderr, "talk_key: sample %d lost\n", i);
      return 1;
    }
    const auto bare_delay = heard.get() - down;
    to_driver.push_back(routed.get() - down);
    to_bare.push_back(bare_delay);
    hold_late.push_back(hold.get() - down - agent::kTalkHoldThreshold);
    key(**x, bare.keycode(), false);
    released.wait_for(2s);
    const Instant deadline = runtime::now() + agent::kTalkHoldThreshold;
    const auto timer = (*loop)->block_on(bare_timer(deadline)) - deadline;
    timer_late.push_back(timer);
    hold_floor.push_back(bare_delay + timer);
    std::this_thread::sleep_for(100ms);
  }
  const double driver_ms = median_ms(to_driver), bare_ms = median_ms(to_bare);
  const double hold_ms = median_ms(hold_late), floor_ms = median_ms(hold_floor);
  std::printf("key-down to the driver taking the press: median %.3f ms (bare XI2 listener %.3f ms): %.2fx\n",
              driver_ms, bare_ms, ratio(driver_ms, bare_ms));
  std::printf("HoldStarted past 400 ms after the key-down: median %.3f ms (bare listener + bare timer %.3f ms, "
              "the timer alone %.3f ms): %.2fx\n",
              hold_ms, floor_ms, median_ms(timer_late), ratio(hold_ms, floor_ms));
  std::printf("CPU while the driver waits for a key: %.2f %% of wall time\n", idle_share);
  bench::Verdicts verdicts;
  verdicts.at_most("key-down to the driver / bare listener", bare_ms > 0 ? driver_ms / bare_ms : 1e9, 2.0);
  verdicts.at_most("HoldStarted lateness / its floor", floor_ms > 0 ? hold_ms / floor_ms : 1e9, 2.0);
  return verdicts.exit_code();
}
