#include "core/plugins/input_actions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "core/desktop/ports.h"
#include "core/input_tools/key_names.h"
#include "core/screen/screen_service.h"

namespace zanvel::plugins {
namespace {

using desktop::GridPoint;
using desktop::PointerAction;

double number_or(const Json& arguments, const char* key, double fallback) {
  if (!arguments.is_object()) return fallback;
  const auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_number()) return fallback;
  return found->get<double>();
}

HostResult<GridPoint> read_point(const Json& arguments, const char* x_key, const char* y_key) {
  const double x = number_or(arguments, x_key, 0);
  const double y = number_or(arguments, y_key, 0);
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return std::unexpected(fmt::format("Invalid coordinates ({}, {}).", x_key, y_key));
  }
  return GridPoint{std::clamp(x, 0.0, 1000.0), std::clamp(y, 0.0, 1000.0)};
}

std::uint32_t read_wheel_clicks(const Json& arguments) {
  const double clicks = number_or(arguments, "magnitude_in_wheel_clicks", 3);
  if (std::isnan(clicks)) return 1;
  return static_cast<std::uint32_t>(std::round(std::clamp(clicks, 1.0, 100.0)));
}

desktop::ScrollDirection read_direction(const Json& arguments) {
  const std::string direction =
      arguments.is_object() && arguments.value("direction", Json()).is_string() ? arguments["direction"].get<std::string>()
                                                                                : "";
  if (direction == "up") return desktop::ScrollDirection::Up;
  if (direction == "left") return desktop::ScrollDirection::Left;
  if (direction == "right") return desktop::ScrollDirection::Right;
  return desktop::ScrollDirection::Down;
}

HostResult<PointerAction> read_hotkey(const Json& arguments) {
  const auto keys = arguments.is_object() ? arguments.find("keys") : arguments.end();
  if (!arguments.is_object() || keys == arguments.end() || !keys->is_array()) {
    return std::unexpected("hotkey requires a keys array.");
  }
  desktop::PressKeysAction action;
  for (const Json& key : *keys) {
    if (!key.is_string()) return std::unexpected("hotkey keys must be strings.");
    auto parsed = input_tools::parse_key_name(key.get<std::string>());
    if (!parsed) return std::unexpected(fmt::format("there is no key called {}", parsed.error()));
    action.keys.push_back(*parsed);
  }
  return action;
}

HostResult<PointerAction> click(const Json& arguments, std::uint8_t clicks, desktop::MouseButton button) {
  auto point = read_point(arguments, "x", "y");
  if (!point) return std::unexpected(point.error());
  return desktop::ClickAction{.clicks = clicks, .button = button, .point = *point};
}

// The action of `name`; none for "wait".
HostResult<std::optional<PointerAction>> read_action(const std::string& name, const Json& arguments) {
  using desktop::MouseButton;
  auto wrap = [](HostResult<PointerAction> action) -> HostResult<std::optional<PointerAction>> {
    if (!action) return std::unexpected(action.error());
    return std::optional<PointerAction>(std::move(*action));
  };
  if (name == "move") {
    auto point = read_point(arguments, "x", "y");
    if (!point) return std::unexpected(point.error());
    return std::optional<PointerAction>(desktop::MoveAction{*point});
  }
  if (name == "click") return wrap(click(arguments, 1, MouseButton::Left));
  if (name == "right_click") return wrap(click(arguments, 1, MouseButton::Right));
  if (name == "double_click") return wrap(click(arguments, 2, MouseButton::Left));
  if (name == "type") {
    std::string text = arguments.is_object() && arguments.value("text", Json()).is_string()
                           ? arguments["text"].get<std::string>()
                           : "";
    if (arguments.is_object() && arguments.value("press_enter", Json()) == Json(true)) text += '\n';
    return std::optional<PointerAction>(desktop::TypeTextAction{std::move(text)});
  }
  if (name == "hotkey") return wrap(read_hotkey(arguments));
  if (name == "scroll") {
    auto point = read_point(arguments, "x", "y");
    if (!point) return std::unexpected(point.error());
    return std::optional<PointerAction>(desktop::ScrollAction{
        .direction = read_direction(arguments), .amount = read_wheel_clicks(arguments), .point = *point});
  }
  if (name == "drag_and_drop") {
    auto from = read_point(arguments, "start_x", "start_y");
    if (!from) return std::unexpected(from.error());
    auto to = read_point(arguments, "end_x", "end_y");
    if (!to) return std::unexpected(to.error());
    return std::optional<PointerAction>(desktop::DragAction{*from, *to});
  }
  return std::unexpected(fmt::format("There is no action called {}.", name));
}

}  // namespace

HostResult<Json> perform_input_action(const InputActionPorts& ports, const std::string& name, const Json& arguments) {
  if (ports.pointer == nullptr) return std::unexpected(kNoInput);
  std::uint32_t display = 0;
  if (ports.screen != nullptr) {
    auto target = ports.screen->target_display();
    if (!target) return std::unexpected(target.error().message);
    display = target->id;
  }
  const Json ok{{"ok", true}};
  if (name == "wait") {
    const double seconds = std::clamp(number_or(arguments, "seconds", 0.5), 0.2, 5.0);
    if (ports.sleep) {
      ports.sleep(seconds);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    return ok;
  }
  auto action = read_action(name, arguments);
  if (!action) return std::unexpected(action.error());
  auto done = ports.pointer->perform(**action, display);
  if (!done) return std::unexpected(done.error().message());
  return ok;
}

}  // namespace zanvel::plugins
