#include "core/input_tools/input_tools.h"

#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"
#include "core/input_tools/fake_glide_clock_for_tests.h"
#include "core/input_tools/key_names.h"

namespace zanvel::input_tools {
namespace {

using desktop::InputActionError;
using nlohmann::json;

constexpr ScreenFrame kFrame{0, 0, 1920, 1080, 2, 7};

class InputToolsTest : public ::testing::Test {
 protected:
  InputToolsTest() {
    desktop_->set_frontmost("Firefox");
    tools_ = std::make_unique<InputTools>(
        InputTools::Ports{pointer_, desktop_, field_, nullptr, nullptr, clock_});
  }

  json call(std::string_view name, const json& args, std::optional<ScreenFrame> frame = kFrame) {
    return run(*tools_, name, args, frame);
  }

  desktop::PointerAction only_action() {
    const auto performed = pointer_->performed();
    EXPECT_EQ(performed.size(), 1u);
    return performed.empty() ? desktop::PointerAction{} : performed.back().action;
  }

  std::shared_ptr<desktop::MemoryPointer> pointer_ = std::make_shared<desktop::MemoryPointer>();
  std::shared_ptr<desktop::MemoryDesktop> desktop_ = std::make_shared<desktop::MemoryDesktop>();
  std::shared_ptr<desktop::MemoryField> field_ = std::make_shared<desktop::MemoryField>();
  std::shared_ptr<FakeGlideClock> clock_ = std::make_shared<FakeGlideClock>();
  std::unique_ptr<InputTools> tools_;
};

TEST_F(InputToolsTest, ArgumentFailures) {
  struct Case {
    const char* tool;
    json args;
    const char* error;
  };
  const Case cases[] = {
      {"move_mouse", json{{"x", 1}}, "Pass numeric x and y coordinates (0-1000)."},
      {"click", json{{"x", "1"}, {"y", 2}}, "Pass numeric x and y coordinates (0-1000)."},
      {"drag", json{{"from_x", 1}, {"from_y", 1}, {"to_x", 1}},
       "Pass numeric from_x, from_y, to_x, to_y coordinates (0-1000)."},
      {"scroll", json{{"x", 1}, {"y", 1}, {"to", "middle"}}, "to must be top or bottom"},
      {"scroll", json{{"x", 1}, {"y", 1}, {"pages", 0}}, "Pass pages or to"},
      {"type_text", json{{"text", ""}}, "Provide text to type."},
      {"type_text", json::array({"text"}), "Provide text to type."},
      {"press_keys", json::object(), "there is no key called "},
      {"press_keys", json{{"keys", "ctrl+"}}, "there is no key called ctrl+"},
      {"Click", json::object(), "Unknown input tool Click"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.tool, c.args), json({{"error", c.error}})) << c.tool << ' ' << c.args;
  }
  EXPECT_TRUE(pointer_->performed().empty());
}

TEST_F(InputToolsTest, PointerToolsNeedAFrame) {
  for (const char* tool : {"move_mouse", "click", "drag", "scroll"}) {
    EXPECT_EQ(call(tool, json{{"x", 1}, {"y", 1}}, std::nullopt),
              json({{"error", "No screenshot frame is available to map coordinates."}}));
  }
  tools_->store_frame(kFrame);
  EXPECT_EQ(call("move_mouse", json{{"x", 1}, {"y", 1}}, std::nullopt).at("ok"), true);
}

TEST_F(InputToolsTest, BadFrameAndCoordinatesAreRefused) {
  const ScreenFrame flat{0, 0, 1920, 0, 1, 1};
  EXPECT_EQ(call("move_mouse", json{{"x", 1}, {"y", 1}}, flat),
            json({{"error", "Screenshot display bounds are invalid."}}));
  const auto mapped = map_point(std::nan(""), 1, kFrame);
  ASSERT_FALSE(mapped.has_value());
  EXPECT_EQ(mapped.error(), "Coordinates x and y must be finite numbers in 0-1000.");
}

TEST_F(InputToolsTest, ClampsAndClicksWithButtonAndCount) {
  desktop_->set_windows({{desktop::Rect{0, 0, 800, 600}, "0x1", " Files ", " Home ", 1, true}});
  const json result =
      call("click", json{{"x", -50}, {"y", 1500}, {"double", true}, {"right", true}});
  EXPECT_EQ(result,
            json({{"ok", true}, {"clicked", "Firefox"}, {"at_screen", 2}, {"front", "Firefox"}}));
  EXPECT_EQ(only_action(), desktop::PointerAction(
                               desktop::ClickAction{2, desktop::MouseButton::Right, {0, 1000}}));
  EXPECT_EQ(pointer_->performed().back().display, 7u);
}

TEST_F(InputToolsTest, ClickNamesTheWindowUnderThePoint) {
  desktop_->set_windows({
      {desktop::Rect{0, 0, 1920, 1080}, "0x1", "Terminal", "bash", 1, false},
      {desktop::Rect{0, 0, 960, 540}, "0x2", " Files ", " Home ", 2, true},
      {desktop::Rect{0, 0, 1920, 1080}, "0x3", "Hidden", "x", 3, true, true},
  });
  EXPECT_EQ(call("click", json{{"x", 100}, {"y", 100}}).at("clicked"), "Files (Home)");
  EXPECT_EQ(call("click", json{{"x", 900}, {"y", 900}}).at("clicked"), "Terminal (bash)");
}

TEST_F(InputToolsTest, ScrollAmounts) {
  struct Case {
    json args;
    desktop::ScrollDirection direction;
    std::uint32_t amount;
  };
  const Case cases[] = {
      {json{{"pages", 1}}, desktop::ScrollDirection::Down, 9},
      {json{{"pages", -0.01}}, desktop::ScrollDirection::Up, 1},
      {json{{"pages", 1000}}, desktop::ScrollDirection::Down, 200},
      {json{{"pages", 1}, {"horizontal", true}}, desktop::ScrollDirection::Right, 15},
      {json{{"to", "Bottom "}}, desktop::ScrollDirection::Down, 200},
      {json{{"to", "left"}}, desktop::ScrollDirection::Up, 200},
      {json{{"to", "start"}, {"horizontal", true}, {"pages", 3}}, desktop::ScrollDirection::Left,
       200},
  };
  for (const Case& c : cases) {
    const auto amount = scroll_amount(
        c.args.contains("pages") ? std::optional(c.args["pages"].get<double>()) : std::nullopt,
        c.args.value("to", ""),
        c.args.value("horizontal", false) ? ScrollAxis::Horizontal : ScrollAxis::Vertical, kFrame);
    ASSERT_TRUE(amount.has_value()) << c.args;
    EXPECT_EQ(amount->direction, c.direction) << c.args;
    EXPECT_EQ(amount->amount, c.amount) << c.args;
  }
  const json result = call("scroll", json{{"x", 500}, {"y", 500}, {"pages", 1}});
  EXPECT_EQ(
      result,
      json({{"ok", true}, {"at_screen", 2}, {"scrolled_over", "Firefox"}, {"front", "Firefox"}}));
  EXPECT_EQ(only_action(), desktop::PointerAction(desktop::ScrollAction{
                               desktop::ScrollDirection::Down, 9, {500, 500}}));
}

TEST_F(InputToolsTest, TypeTextReportsTheFocusedField) {
  struct Case {
    std::optional<desktop::FocusedField> field;
    const char* typed_into;
  };
  const Case cases[] = {
      {std::nullopt, "no focused field"},
      {desktop::FocusedField{" Search ", "a\n\nb   c", false}, "Search field now ending \"a b c\""},
      {desktop::FocusedField{"", "", false},
       "app field, which does not report its text: look at the screen"},
      {desktop::FocusedField{"Password", "secret", true},
       "Password password field, which does not report its text: look at the screen"},
  };
  for (const Case& c : cases) {
    field_->set_field(c.field);
    EXPECT_EQ(call("type_text", json{{"text", " "}}, std::nullopt),
              json({{"ok", true},
                    {"received_by", "Firefox"},
                    {"typed_into", c.typed_into},
                    {"front", "Firefox"}}));
  }
  field_->set_failure(InputActionError::failed("read field", "gone"));
  EXPECT_EQ(call("type_text", json{{"text", "x"}}).at("typed_into"),
            "focused field does not report its text: look at the screen");
  EXPECT_EQ(pointer_->performed().front().action,
            desktop::PointerAction(desktop::TypeTextAction{" "}));
  EXPECT_EQ(pointer_->performed().front().display, 0u);
}

TEST_F(InputToolsTest, FieldTailKeepsTheLastEightyCharacters) {
  field_->set_field(desktop::FocusedField{"Doc", std::string(100, 'x') + " end", false});
  const std::string typed = call("type_text", json{{"text", "y"}}).at("typed_into");
  EXPECT_EQ(typed, "Doc field now ending \"" + std::string(76, 'x') + " end\"");
}

TEST_F(InputToolsTest, PressKeysSendsTheChord) {
  desktop_->set_frontmost(std::nullopt);
  EXPECT_EQ(call("press_keys", json{{"keys", "ctrl+shift+t"}}, std::nullopt),
            json({{"ok", true}, {"received_by", "unknown"}, {"front", "unknown"}}));
  EXPECT_EQ(only_action(),
            desktop::PointerAction(desktop::PressKeysAction{
                {Key::named(KeyKind::Ctrl), Key::named(KeyKind::Shift), Key::of_char(U't')}}));
}

TEST_F(InputToolsTest, PortFailuresComeBackAsTheirText) {
  pointer_->fail_after(0,
                       InputActionError::unavailable("pointer input", "display is not connected"));
  EXPECT_EQ(call("press_keys", json{{"keys", "enter"}}),
            json({{"error", "pointer input is not available here: display is not connected"}}));
  pointer_->fail_after(0, InputActionError::not_allowed("send input"));
  EXPECT_EQ(call("move_mouse", json{{"x", 1}, {"y", 1}}),
            json({{"error", "send input was not allowed"}}));
}

TEST_F(InputToolsTest, WithoutDesktopPortNamesAreUnknown) {
  InputTools bare(InputTools::Ports{pointer_, nullptr, nullptr, nullptr, nullptr, clock_});
  EXPECT_EQ(run(bare, "click", json{{"x", 1}, {"y", 1}}, kFrame),
            json({{"ok", true}, {"clicked", "unknown"}, {"at_screen", 2}, {"front", "unknown"}}));
}

}  // namespace
}  // namespace zanvel::input_tools
