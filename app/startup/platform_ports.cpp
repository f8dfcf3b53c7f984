#include "app/startup/platform_ports.h"

#include "core/log/log.h"
#include "platform/linux/activity/atspi_activity.h"
#include "platform/linux/desktop/x11_desktop.h"
#include "platform/linux/field/atspi_field.h"
#include "platform/linux/input/x11_pointer.h"
#include "platform/linux/input/x11_talk_key.h"
#include "platform/linux/screen/x11_screen.h"

namespace zanvel::app {
namespace {

template <class T>
std::optional<T> or_log(desktop::PortResult<T> made) {
  if (made) return std::move(*made);
  log::write_line("app: no desktop ports: " + made.error().message());
  return std::nullopt;
}

}  // namespace

std::optional<PlatformPorts> platform_ports(const std::string& display) {
  using platform::x11::XConnection;
  auto screen_x = or_log(XConnection::open(display));
  if (!screen_x) return std::nullopt;
  auto screen = or_log(platform::screen::X11Screen::create(*screen_x));
  if (!screen) return std::nullopt;
  auto pointer_x = or_log(XConnection::open(display));
  if (!pointer_x) return std::nullopt;
  auto desktop_x = or_log(XConnection::open(display));
  if (!desktop_x) return std::nullopt;
  auto desktop = or_log(platform::desktop_port::X11Desktop::create(*desktop_x));
  if (!desktop) return std::nullopt;
  auto activity_x = or_log(XConnection::open(display));
  if (!activity_x) return std::nullopt;
  auto activity_windows = or_log(platform::desktop_port::X11Desktop::create(*activity_x));
  if (!activity_windows) return std::nullopt;
  auto keys_x = or_log(XConnection::open(display));
  if (!keys_x) return std::nullopt;
  auto clipboard_x = or_log(XConnection::open(display));
  if (!clipboard_x) return std::nullopt;
  auto clipboard = or_log(platform::field::ClipboardOwner::create(*clipboard_x));
  if (!clipboard) return std::nullopt;
  return PlatformPorts{*screen, std::make_shared<platform::input::X11Pointer>(*pointer_x), *desktop,
                       std::make_shared<platform::activity::AtspiActivity>(*activity_x, *activity_windows),
                       std::make_shared<platform::field::AtspiField>(*keys_x, *activity_windows, std::move(*clipboard)),
                       std::make_shared<platform::input::X11TalkKey>()};
}

}  // namespace zanvel::app
