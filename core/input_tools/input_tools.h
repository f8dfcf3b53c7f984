// The desktop input tools (move_mouse, click, drag, scroll, type_text, press_keys): the shared
// state built at start-up from the desktop ports, and the executor that turns one tool call into
// a pointer action and a JSON answer for the model. `run` blocks (the pointer glides); call it on
// a blocking worker thread. One InputTools is shared by all callers; its members are safe from
// any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/desktop/ports.h"

namespace zanvel::input_tools {

// The geometry of the latest screenshot shown to the model.
struct ScreenFrame {
  double origin_x = 0;
  double origin_y = 0;
  double width = 0;
  double height = 0;
  std::uint64_t screen_number = 0;  // returned to the model as "at_screen"
  std::uint32_t display_id = 0;     // passed with every pointer action
};

struct DesktopPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const DesktopPoint&, const DesktopPoint&) = default;
};

enum class HaloPress : std::uint8_t { Released, Pressed };

// One halo update, in desktop pixels.
struct HaloEvent {
  DesktopPoint point;
  desktop::Rect display;
  HaloPress press = HaloPress::Released;
};

// Called synchronously on the worker thread; it must only hand the event on.
using HaloCallback = std::function<void(const HaloEvent&)>;

// The time source of the glide, replaceable so that tests need not wait.
class GlideClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~GlideClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep_until(TimePoint when) = 0;
};

// The steady clock and real sleeps.
std::shared_ptr<GlideClock> real_glide_clock();

class InputTools {
 public:
  struct Ports {
    std::shared_ptr<desktop::PointerPort> pointer;  // required
    std::shared_ptr<desktop::DesktopPort> desktop;
    std::shared_ptr<desktop::FieldPort> field;
    std::shared_ptr<desktop::ScreenPort> screen;
    HaloCallback halo;
    std::shared_ptr<GlideClock> clock;  // the real clock when empty
  };

  explicit InputTools(Ports ports);
  InputTools(const InputTools&) = delete;
  InputTools& operator=(const InputTools&) = delete;

  // The frame used by callers that pass none (stored after each screenshot shown to the model).
  void store_frame(std::optional<ScreenFrame> frame);
  std::optional<ScreenFrame> latest_frame() const;

  desktop::PointerPort& pointer() const { return *ports_.pointer; }
  desktop::DesktopPort* desktop() const { return ports_.desktop.get(); }
  desktop::FieldPort* field() const { return ports_.field.get(); }
  desktop::ScreenPort* screen() const { return ports_.screen.get(); }
  GlideClock& clock() const { return *ports_.clock; }
  void show_halo(const HaloEvent& event) const;

  // The last position the glide put the pointer at; its lock is held for a whole glide.
  std::mutex& last_pointer_mutex() { return last_pointer_mutex_; }
  std::optional<DesktopPoint>& last_pointer_locked() { return last_pointer_; }

 private:
  Ports ports_;
  mutable std::mutex frame_mutex_;
  std::optional<ScreenFrame> frame_;
  std::mutex last_pointer_mutex_;
  std::optional<DesktopPoint> last_pointer_;
};

// Runs one input tool; every failure is {"error": text}. A successful answer has "ok" true, the
// tool's own keys and "front".
nlohmann::json run(InputTools& tools, std::string_view name, const nlohmann::json& args,
                   std::optional<ScreenFrame> frame_override);

struct MappedPoint {
  desktop::GridPoint grid;  // clamped into 0-1000
  DesktopPoint desktop;
};

std::expected<MappedPoint, std::string> map_point(double x, double y, const ScreenFrame& frame);

struct ScrollAmount {
  desktop::ScrollDirection direction;
  std::uint32_t amount;
};

enum class ScrollAxis : std::uint8_t { Vertical, Horizontal };

std::expected<ScrollAmount, std::string> scroll_amount(std::optional<double> pages,
                                                       std::string_view to, ScrollAxis axis,
                                                       const ScreenFrame& frame);

// "App (Title)" of the window under the point, else the front app's name.
std::string describe_point(const InputTools& tools, DesktopPoint point);

// The front app's name, or "unknown".
std::string front_app_name(const InputTools& tools);

}  // namespace zanvel::input_tools
