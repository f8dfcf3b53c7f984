// Test support: the field port on the test display and the fixture editor it reads. Every wait
// is bounded. For tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/field/atspi_field.h"
#include "platform/linux/testing/desktop_fixture.h"

namespace zanvel::platform::field::testing {

using platform::testing::DesktopFixture;

// The port on its own connections, and a key sender standing for the user at the keyboard.
struct FieldPorts {
  std::shared_ptr<AtspiField> port;
  std::unique_ptr<input::KeySender> user_keys;
};

inline FieldPorts field_ports() {
  auto keys = x11::XConnection::open();
  auto windows_x = x11::XConnection::open();
  auto clipboard_x = x11::XConnection::open();
  EXPECT_TRUE(keys && windows_x && clipboard_x);
  auto windows = desktop_port::X11Desktop::create(*windows_x);
  EXPECT_TRUE(windows);
  auto clipboard = ClipboardOwner::create(*clipboard_x);
  EXPECT_TRUE(clipboard);
  return {std::make_shared<AtspiField>(*keys, *windows, std::move(*clipboard)),
          std::make_unique<input::KeySender>(*keys)};
}

// The editor fixture window `title` holding `text`.
inline std::unique_ptr<DesktopFixture> editor(const std::string& title, const std::string& text) {
  auto file = std::filesystem::path(std::getenv("ZANVEL_HOME")).parent_path() / (title + ".txt");
  std::ofstream(file) << text;
  return std::make_unique<DesktopFixture>(std::vector<std::string>{"--editor", title, file.string()});
}

// The first read of the field in the window `title` that `done` accepts, polled for at most
// 10 s while the fixture registers on the bus and takes the keys.
inline std::optional<desktop::FocusedField> field_when(desktop::FieldPort& port, const DesktopFixture& fixture,
                                                       const std::string& title,
                                                       const std::function<bool(const desktop::FocusedField&)>& done) {
  std::optional<desktop::FocusedField> last;
  platform::testing::wait_for_log(fixture.log(), [&](const auto&) {
    auto read = port.read_focused_field();
    if (read && *read && (*read)->window_title == title) last = **read;
    return last && done(*last);
  });
  return last;
}

inline std::optional<desktop::FocusedField> field_with_text(desktop::FieldPort& port, const DesktopFixture& fixture,
                                                            const std::string& title, const std::string& text) {
  return field_when(port, fixture, title, [&](const desktop::FocusedField& f) { return f.text == text; });
}

}  // namespace zanvel::platform::field::testing
