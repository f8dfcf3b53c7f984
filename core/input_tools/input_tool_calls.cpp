#include "core/input_tools/input_tool_calls.h"

#include <fmt/format.h>

#include "core/files/unicode_text.h"
#include "core/input_tools/key_names.h"
#include "core/input_tools/pointer_halo.h"

namespace zanvel::input_tools {
namespace {

using nlohmann::json;

constexpr std::string_view kNoFrame = "No screenshot frame is available to map coordinates.";
constexpr std::string_view kNeedXY = "Pass numeric x and y coordinates (0-1000).";
constexpr std::string_view kNeedDrag =
    "Pass numeric from_x, from_y, to_x, to_y coordinates (0-1000).";
constexpr std::string_view kNoFieldText =
    "focused field does not report its text: look at the screen";
constexpr std::size_t kFieldTailChars = 80;

json error(std::string_view text) { return json{{"error", std::string(text)}}; }

std::optional<double> number_arg(const json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

bool bool_arg(const json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::string string_arg(const json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The mapped (x, y) of a pointer tool, or the answer to give instead.
std::expected<MappedPoint, json> read_point(const json& args, const ScreenFrame& frame,
                                            const char* x_key, const char* y_key,
                                            std::string_view missing) {
  const auto x = number_arg(args, x_key);
  const auto y = number_arg(args, y_key);
  if (!x || !y) return std::unexpected(error(missing));
  auto mapped = map_point(*x, *y, frame);
  if (!mapped) return std::unexpected(error(mapped.error()));
  return *mapped;
}

json port_failure(const desktop::InputActionError& failure) { return error(failure.message()); }

json move_mouse(InputTools& tools, const json& args, const ScreenFrame& frame) {
  auto point = read_point(args, frame, "x", "y", kNeedXY);
  if (!point) return point.error();
  auto done = pointer_halo::perform(tools, desktop::MoveAction{point->grid}, frame);
  if (!done) return port_failure(done.error());
  return json{{"ok", true}};
}

json click(InputTools& tools, const json& args, const ScreenFrame& frame) {
  auto point = read_point(args, frame, "x", "y", kNeedXY);
  if (!point) return point.error();
  const desktop::ClickAction action{
      static_cast<std::uint8_t>(bool_arg(args, "double") ? 2 : 1),
      bool_arg(args, "right") ? desktop::MouseButton::Right : desktop::MouseButton::Left,
      point->grid};
  const std::string clicked = describe_point(tools, point->desktop);
  auto done = pointer_halo::perform(tools, action, frame);
  if (!done) return port_failure(done.error());
  return json{{"ok", true}, {"clicked", clicked}, {"at_screen", frame.screen_number}};
}

json drag(InputTools& tools, const json& args, const ScreenFrame& frame) {
  auto from = read_point(args, frame, "from_x", "from_y", kNeedDrag);
  if (!from) return from.error();
  auto to = read_point(args, frame, "to_x", "to_y", kNeedDrag);
  if (!to) return to.error();
  auto done = pointer_halo::perform(tools, desktop::DragAction{from->grid, to->grid}, frame);
  if (!done) return port_failure(done.error());
  return json{{"ok", true}};
}

json scroll(InputTools& tools, const json& args, const ScreenFrame& frame) {
  auto point = read_point(args, frame, "x", "y", kNeedXY);
  if (!point) return point.error();
  const auto pages = number_arg(args, "pages");
  const ScrollAxis axis =
      bool_arg(args, "horizontal") ? ScrollAxis::Horizontal : ScrollAxis::Vertical;
  auto amount = scroll_amount(pages.value_or(0.0), string_arg(args, "to"), axis, frame);
  if (!amount) return error(amount.error());
  const desktop::ScrollAction action{amount->direction, amount->amount, point->grid};
  auto done = pointer_halo::perform(tools, action, frame);
  if (!done) return port_failure(done.error());
  return json{{"ok", true},
              {"at_screen", frame.screen_number},
              {"scrolled_over", describe_point(tools, point->desktop)}};
}

std::uint32_t display_of(const std::optional<ScreenFrame>& frame) {
  return frame ? frame->display_id : 0;
}

// The last characters of the field's text with white space runs made single blanks.
std::string field_tail(std::string_view text) {
  const std::string_view tail = files::last_chars(text, kFieldTailChars);
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  for (std::size_t pos = 0; pos < tail.size();) {
    const files::DecodedChar decoded = files::decode_char(tail, pos);
    if (files::is_unicode_whitespace(decoded.code_point)) {
      flush();
    } else {
      word.append(tail.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  flush();
  return out;
}

json type_text(InputTools& tools, const json& args, const std::optional<ScreenFrame>& frame) {
  const auto it = args.find("text");
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return error("Provide text to type.");
  }
  auto done =
      tools.pointer().perform(desktop::TypeTextAction{it->get<std::string>()}, display_of(frame));
  if (!done) return port_failure(done.error());
  const std::string received_by = front_app_name(tools);
  return json{
      {"ok", true}, {"received_by", received_by}, {"typed_into", describe_typed_field(tools)}};
}

json press_keys(InputTools& tools, const json& args, const std::optional<ScreenFrame>& frame) {
  auto keys = parse_key_chord(string_arg(args, "keys"));
  if (!keys) return error(keys.error().message());
  auto done =
      tools.pointer().perform(desktop::PressKeysAction{std::move(*keys)}, display_of(frame));
  if (!done) return port_failure(done.error());
  return json{{"ok", true}, {"received_by", front_app_name(tools)}};
}

}  // namespace

std::string describe_typed_field(InputTools& tools) {
  if (tools.field() == nullptr) return std::string(kNoFieldText);
  const auto read = tools.field()->read_focused_field();
  if (!read) return std::string(kNoFieldText);
  if (!*read) return "no focused field";
  const desktop::FocusedField& field = **read;
  std::string label(files::trim_unicode(field.name));
  if (label.empty()) label = "app";
  if (field.is_password) {
    return fmt::format("{} password field, which does not report its text: look at the screen",
                       label);
  }
  const std::string tail = field_tail(field.text);
  if (tail.empty()) {
    return fmt::format("{} field, which does not report its text: look at the screen", label);
  }
  return fmt::format("{} field now ending \"{}\"", label, tail);
}

json run_tool_call(InputTools& tools, std::string_view name, const json& args,
                   const std::optional<ScreenFrame>& frame) {
  const bool pointer_tool =
      name == "move_mouse" || name == "click" || name == "drag" || name == "scroll";
  if (pointer_tool && !frame) return error(kNoFrame);
  if (name == "move_mouse") return move_mouse(tools, args, *frame);
  if (name == "click") return click(tools, args, *frame);
  if (name == "drag") return drag(tools, args, *frame);
  if (name == "scroll") return scroll(tools, args, *frame);
  if (name == "type_text") return type_text(tools, args, frame);
  if (name == "press_keys") return press_keys(tools, args, frame);
  return error(fmt::format("Unknown input tool {}", name));
}

}  // namespace zanvel::input_tools
