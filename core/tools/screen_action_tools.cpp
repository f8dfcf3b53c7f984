#include <fmt/format.h>

#include "core/tools/inline_tools.h"

namespace zanvel::tools::declarations::inline_tools {
namespace {

std::vector<Property> point_properties() {
  return {{"x", property_schema("0-1000, left to right", "NUMBER")},
          {"y", property_schema("0-1000, top to bottom", "NUMBER")}};
}

std::vector<Property> point_with(std::vector<Property> more) {
  std::vector<Property> properties = point_properties();
  for (auto& property : more) properties.push_back(std::move(property));
  return properties;
}

}  // namespace

std::vector<ToolDeclaration> screen_view_tools() {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_tool(
      "look_at_screen",
      "Get a fresh screenshot. One arrives on its own after each of your screen actions; call "
      "this when you need to look again, for example after waiting for something to load.",
      {}, {}));
  tools.push_back(declare_tool(
      "show_screen",
      "Choose which screen your screenshots show. By default they follow the screen the pointer "
      "is on; this switches back when the pointer moves to another screen.",
      {{"screen", property_schema("Screen number from list_open, or 0 to follow the pointer again",
                                  "NUMBER")}},
      {"screen"}));
  return tools;
}

std::vector<ToolDeclaration> keyboard_tools(const PlatformWords& words) {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_tool(
      "type_text",
      "Type text with the keyboard into the focused field. A newline presses Return. The result "
      "names the app that received it and, in typed_into, the field and how its text now ends: "
      "check it is the field you meant.",
      {{"text", property_schema("Text to type", "STRING")}}, {"text"}));
  tools.push_back(declare_tool(
      "press_keys",
      fmt::format("Press one key or shortcut, for example {}, return, escape, down. The result "
                  "names the app that received it and, in front, the app and element that have "
                  "focus afterwards.",
                  words.example_shortcuts),
      {{"keys", property_schema("Key combination", "STRING")}}, {"keys"}));
  return tools;
}

std::vector<ToolDeclaration> pointer_tools() {
  std::vector<ToolDeclaration> tools;
  tools.push_back(declare_tool("move_mouse",
                               "Move the pointer to a point in the latest screenshot. x and y run "
                               "from 0 to 1000 across its width and height.",
                               point_properties(), {"x", "y"}));
  tools.push_back(declare_tool(
      "click",
      "Click a point in the latest screenshot (x and y 0-1000). The result names what was "
      "clicked.",
      point_with({{"right", property_schema("Right-click", "BOOLEAN")},
                  {"double", property_schema("Double-click", "BOOLEAN")}}),
      {"x", "y"}));
  tools.push_back(declare_tool(
      "drag", "Press at one point of the latest screenshot and drag to another (all 0-1000).",
      {{"from_x", property_schema("Start, 0-1000", "NUMBER")},
       {"from_y", property_schema("Start, 0-1000", "NUMBER")},
       {"to_x", property_schema("End, 0-1000", "NUMBER")},
       {"to_y", property_schema("End, 0-1000", "NUMBER")}},
      {"from_x", "from_y", "to_x", "to_y"}));
  tools.push_back(declare_tool(
      "scroll",
      "Scroll what is under a point of the latest screenshot (x and y 0-1000): pages, negative "
      "for up or left, or to top or bottom.",
      point_with({{"pages", property_schema("Screens to scroll, positive down or right", "NUMBER")},
                  {"to", property_schema("top or bottom, instead of pages", "STRING")},
                  {"horizontal", property_schema("Scroll sideways", "BOOLEAN")}}),
      {"x", "y"}));
  return tools;
}

}  // namespace zanvel::tools::declarations::inline_tools
