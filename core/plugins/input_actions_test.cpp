#include "core/plugins/input_actions.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/desktop/ports.h"

namespace zanvel::plugins {
namespace {

using namespace desktop;

class FakePointer final : public PointerPort {
 public:
  std::vector<PointerAction> actions;
  std::optional<InputActionError> failure;
  PortResult<void> perform(const PointerAction& action, std::uint32_t) override {
    if (failure) return std::unexpected(*failure);
    actions.push_back(action);
    return {};
  }
};

std::string error_of(const HostResult<Json>& result) { return result ? "<ok>" : result.error(); }

class InputActions : public ::testing::Test {
 protected:
  FakePointer pointer;
  std::vector<double> slept;
  InputActionPorts ports{&pointer, nullptr, [this](double s) { slept.push_back(s); }};

  HostResult<Json> act(const char* name, const char* arguments) {
    return perform_input_action(ports, name, Json::parse(arguments));
  }
  PointerAction only(const char* name, const char* arguments) {
    pointer.actions.clear();
    auto done = act(name, arguments);
    EXPECT_EQ(done.value_or(Json()), Json({{"ok", true}})) << name << " " << arguments;
    EXPECT_EQ(pointer.actions.size(), 1u);
    return pointer.actions.empty() ? PointerAction{} : pointer.actions.front();
  }
};

TEST_F(InputActions, PointsAreClampedToTheGrid) {
  EXPECT_EQ(only("click", R"({"x":1500,"y":-20})"), PointerAction(ClickAction{1, MouseButton::Left, {1000, 0}}));
  EXPECT_EQ(only("click", R"({})"), PointerAction(ClickAction{1, MouseButton::Left, {0, 0}}));
  EXPECT_EQ(only("move", R"({"x":"12","y":5})"), PointerAction(MoveAction{{0, 5}}));
  EXPECT_EQ(only("right_click", R"([1,2])"), PointerAction(ClickAction{1, MouseButton::Right, {0, 0}}));
  EXPECT_EQ(only("double_click", R"({"x":2.5,"y":3})"), PointerAction(ClickAction{2, MouseButton::Left, {2.5, 3}}));
  EXPECT_EQ(only("drag_and_drop", R"({"start_x":1,"start_y":2,"end_x":3,"end_y":4000})"),
            PointerAction(DragAction{{1, 2}, {3, 1000}}));
}

TEST_F(InputActions, ScrollDirectionAndWheelClicks) {
  EXPECT_EQ(only("scroll", R"({"x":10,"y":10,"direction":"UP"})"),
            PointerAction(ScrollAction{ScrollDirection::Down, 3, {10, 10}}));
  EXPECT_EQ(only("scroll", R"({"direction":"left","magnitude_in_wheel_clicks":0.4})"),
            PointerAction(ScrollAction{ScrollDirection::Left, 1, {0, 0}}));
  EXPECT_EQ(only("scroll", R"({"direction":"up","magnitude_in_wheel_clicks":250})"),
            PointerAction(ScrollAction{ScrollDirection::Up, 100, {0, 0}}));
  EXPECT_EQ(only("scroll", R"({"direction":"right","magnitude_in_wheel_clicks":2.5})"),
            PointerAction(ScrollAction{ScrollDirection::Right, 3, {0, 0}}));
}

TEST_F(InputActions, TypeAndHotkey) {
  EXPECT_EQ(only("type", R"({"text":"hi","press_enter":true})"), PointerAction(TypeTextAction{"hi\n"}));
  EXPECT_EQ(only("type", R"({"press_enter":true})"), PointerAction(TypeTextAction{"\n"}));
  EXPECT_EQ(only("type", R"({"text":"hi","press_enter":"yes"})"), PointerAction(TypeTextAction{"hi"}));
  EXPECT_EQ(only("hotkey", R"({"keys":[]})"), PointerAction(PressKeysAction{}));
  const PointerAction chord = only("hotkey", R"({"keys":["ctrl","a"]})");
  ASSERT_TRUE(std::holds_alternative<PressKeysAction>(chord));
  EXPECT_EQ(std::get<PressKeysAction>(chord).keys.size(), 2u);
}

TEST_F(InputActions, RefusalsPerformNothing) {
  struct Case {
    const char* name;
    const char* arguments;
    const char* error;
  } cases[] = {
      {"hotkey", R"({"keys":["ctrl",3]})", "hotkey keys must be strings."},
      {"hotkey", R"({"keys":"ctrl"})", "hotkey requires a keys array."},
      {"hotkey", R"([])", "hotkey requires a keys array."},
      {"hotkey", R"({"keys":["ctrl","nokey"]})", "there is no key called nokey"},
      {"press", R"({})", "There is no action called press."},
      {"Click", R"({})", "There is no action called Click."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(act(c.name, c.arguments)), c.error) << c.name << " " << c.arguments;
  }
  EXPECT_TRUE(pointer.actions.empty());
}

TEST_F(InputActions, NonFiniteCoordinatesAreRefused) {
  Json arguments{{"x", 1}, {"y", std::numeric_limits<double>::infinity()}};
  EXPECT_EQ(error_of(perform_input_action(ports, "click", arguments)), "Invalid coordinates (x, y).");
  arguments = {{"start_x", 1}, {"start_y", 1}, {"end_x", std::nan("")}, {"end_y", 1}};
  EXPECT_EQ(error_of(perform_input_action(ports, "drag_and_drop", arguments)),
            "Invalid coordinates (end_x, end_y).");
}

TEST_F(InputActions, WaitIsClampedAndTouchesNoPort) {
  for (const char* arguments : {R"({"seconds":10})", R"({"seconds":0})", R"({"seconds":"2"})", R"(3)"}) {
    EXPECT_TRUE(act("wait", arguments).has_value());
  }
  EXPECT_EQ(slept, (std::vector<double>{5, 0.2, 0.5, 0.5}));
  EXPECT_TRUE(pointer.actions.empty());
}

TEST_F(InputActions, PortFailureIsItsMessageAndNoPortRefusesAll) {
  pointer.failure = InputActionError::unavailable("pointer input", "display is not connected");
  EXPECT_EQ(error_of(act("move", "{}")), "pointer input is not available here: display is not connected");
  ports.pointer = nullptr;
  EXPECT_EQ(error_of(act("wait", "{}")), "Desktop input service is not available.");
  EXPECT_TRUE(slept.empty());
}

}  // namespace
}  // namespace zanvel::plugins
