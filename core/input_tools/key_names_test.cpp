#include "core/input_tools/key_names.h"

#include <gtest/gtest.h>

namespace zanvel::input_tools {
namespace {

struct NameCase {
  const char* name;
  Key key;
};

TEST(ParseKeyName, AcceptedNames) {
  const NameCase cases[] = {
      {"CTRL", Key::named(KeyKind::Ctrl)},
      {"Control_L", Key::named(KeyKind::Ctrl)},
      {"control_r", Key::named(KeyKind::Ctrl)},
      {"shift_r", Key::named(KeyKind::Shift)},
      {"option", Key::named(KeyKind::Alt)},
      {"Win", Key::named(KeyKind::Win)},
      {"command", Key::named(KeyKind::Win)},
      {"super", Key::named(KeyKind::Win)},
      {"Return", Key::named(KeyKind::Enter)},
      {"esc", Key::named(KeyKind::Escape)},
      {"page_down", Key::named(KeyKind::PageDown)},
      {"pageup", Key::named(KeyKind::PageUp)},
      {"plus", Key::of_char(U'=')},
      {"minus", Key::of_char(U'-')},
      {"F12", Key::function(12)},
      {"f012", Key::function(12)},
      {"f+12", Key::function(12)},
      {"f05", Key::function(5)},
      {"f24", Key::function(24)},
      {"f", Key::of_char(U'f')},
      {"A", Key::of_char(U'a')},
      {"x_r", Key::of_char(U'x')},
      {"\xC3\x89", Key::of_char(U'\u00E9')},
      {"+", Key::of_char(U'+')},
  };
  for (const NameCase& c : cases) {
    const auto key = parse_key_name(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(*key, c.key) << c.name;
  }
}

TEST(ParseKeyName, RefusedNamesComeBackAsWritten) {
  for (const char* name :
       {"f0", "f25", "f+", "f-", "f300", "f1a", "_l", "page-up", "", "Foo_L", "notakey"}) {
    const auto key = parse_key_name(name);
    ASSERT_FALSE(key.has_value()) << name;
    EXPECT_EQ(key.error(), name);
  }
}

TEST(ParseKeyChord, SplitsAtPlusInOrder) {
  const auto keys = parse_key_chord(" ctrl + Shift+tab ");
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(*keys, (std::vector<Key>{Key::named(KeyKind::Ctrl), Key::named(KeyKind::Shift),
                                     Key::named(KeyKind::Tab)}));
  EXPECT_EQ(parse_key_chord("cmd+plus").value(),
            (std::vector<Key>{Key::named(KeyKind::Win), Key::of_char(U'=')}));
}

TEST(ParseKeyChord, Failures) {
  struct Case {
    const char* chord;
    const char* message;
  };
  const Case cases[] = {
      {"", "there is no key called "},
      {"   ", "there is no key called "},
      {"ctrl+", "there is no key called ctrl+"},
      {" ctrl++a", "there is no key called  ctrl++a"},
      {"command+notakey", "there is no key called notakey"},
  };
  for (const Case& c : cases) {
    const auto keys = parse_key_chord(c.chord);
    ASSERT_FALSE(keys.has_value()) << c.chord;
    EXPECT_EQ(keys.error().message(), c.message);
  }
}

}  // namespace
}  // namespace zanvel::input_tools
