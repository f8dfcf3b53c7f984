#include "platform/linux/input/x11_pointer.h"

#include <cmath>
#include <limits>

namespace zanvel::platform::input {

using desktop::InputActionError;

namespace {

constexpr std::int64_t kWheelStep = 120;

desktop::PortResult<FakeInput> motion_to(const desktop::GridPoint& point,
                                         const screen::RootMonitor& monitor) {
  auto x = map_axis(point.x, monitor.x, monitor.width);
  if (!x) return std::unexpected(x.error());
  auto y = map_axis(point.y, monitor.y, monitor.height);
  if (!y) return std::unexpected(y.error());
  return FakeInput{XCB_MOTION_NOTIFY, 0, *x, *y};
}

void click(std::vector<FakeInput>& inputs, std::uint8_t button) {
  inputs.push_back({XCB_BUTTON_PRESS, button});
  inputs.push_back({XCB_BUTTON_RELEASE, button});
}

}  // namespace

desktop::PortResult<std::int16_t> map_axis(double grid, std::int32_t start, std::int32_t length) {
  if (length < 1) {
    return std::unexpected(
        InputActionError::unavailable("absolute pointer", "display axis has no pixels"));
  }
  double p = std::floor(grid * length / 1000.0);
  if (std::isnan(p) || p < double(std::numeric_limits<std::int64_t>::min()) ||
      p >= double(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected(InputActionError::failed("pointer axis", "invalid grid coordinate"));
  }
  std::int64_t offset = std::min<std::int64_t>(static_cast<std::int64_t>(p), length - 1);
  std::int64_t root = offset + start;
  if (root > std::numeric_limits<std::int16_t>::max()) {
    return std::unexpected(
        InputActionError::failed("pointer axis", "number too large to fit in target type"));
  }
  if (root < std::numeric_limits<std::int16_t>::min()) {
    return std::unexpected(
        InputActionError::failed("pointer axis", "number too small to fit in target type"));
  }
  return static_cast<std::int16_t>(root);
}

std::uint8_t wheel_button(desktop::ScrollDirection direction) {
  switch (direction) {
    case desktop::ScrollDirection::Up: return 4;
    case desktop::ScrollDirection::Down: return 5;
    case desktop::ScrollDirection::Left: return 6;
    case desktop::ScrollDirection::Right: return 7;
  }
  return 5;
}

desktop::PortResult<std::vector<FakeInput>> pointer_inputs(const desktop::PointerAction& action,
                                                           const screen::RootMonitor& monitor) {
  std::vector<FakeInput> inputs;
  auto move = [&](const desktop::GridPoint& point) -> desktop::PortResult<void> {
    auto motion = motion_to(point, monitor);
    if (!motion) return std::unexpected(motion.error());
    inputs.push_back(*motion);
    return {};
  };
  if (auto* c = std::get_if<desktop::ClickAction>(&action)) {
    if (auto moved = move(c->point); !moved) return std::unexpected(moved.error());
    std::uint8_t button = c->button == desktop::MouseButton::Right ? 3 : 1;
    for (int i = 0; i < c->clicks; ++i) click(inputs, button);
  } else if (auto* m = std::get_if<desktop::MoveAction>(&action)) {
    if (auto moved = move(m->point); !moved) return std::unexpected(moved.error());
  } else if (auto* d = std::get_if<desktop::DragAction>(&action)) {
    auto from = motion_to(d->from, monitor);
    if (!from) return std::unexpected(from.error());
    auto to = motion_to(d->to, monitor);
    if (!to) return std::unexpected(to.error());
    inputs = {*from, {XCB_BUTTON_PRESS, 1}, *to, {XCB_BUTTON_RELEASE, 1}};
  } else if (auto* s = std::get_if<desktop::ScrollAction>(&action)) {
    std::int64_t delta = std::int64_t(s->amount) * kWheelStep;
    if (delta > std::numeric_limits<std::int32_t>::max()) {
      return std::unexpected(
          InputActionError::failed("scroll wheel delta", "number too large to fit in target type"));
    }
    if (auto moved = move(s->point); !moved) return std::unexpected(moved.error());
    for (std::uint32_t i = 0; i < s->amount; ++i) click(inputs, wheel_button(s->direction));
  }
  return inputs;
}

X11Pointer::X11Pointer(std::shared_ptr<x11::XConnection> x) : x_(x), keys_(x) {}

desktop::PortResult<void> X11Pointer::perform(const desktop::PointerAction& action,
                                              std::uint32_t display) {
  if (auto* text = std::get_if<desktop::TypeTextAction>(&action)) {
    return keys_.send_unicode(text->text);
  }
  if (auto* chord = std::get_if<desktop::PressKeysAction>(&action)) {
    return keys_.press_chord(chord->keys);
  }
  auto layout = screen::read_monitors(*x_);
  if (!layout) return std::unexpected(layout.error());
  const screen::Monitor* monitor = nullptr;
  for (const screen::Monitor& m : layout->monitors) {
    if (m.display.id == display) monitor = &m;
  }
  if (monitor == nullptr) {
    return std::unexpected(InputActionError::unavailable("pointer input", "display is not connected"));
  }
  auto inputs = pointer_inputs(action, monitor->root);
  if (!inputs) return std::unexpected(inputs.error());
  std::lock_guard lock(input_lock());
  return send_inputs(*x_, *inputs);
}

}  // namespace zanvel::platform::input
