#include "core/updater/desktop_entry.h"

#include <string_view>

namespace zanvel::updater {
namespace {

constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";

std::string common_lines() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zanvel\n"
         "Comment=Voice and screen companion\n"
         "Icon=zanvel\n"
         "Terminal=false\n"
         "Categories=Utility;\n"
         "StartupNotify=false\n";
}

}  // namespace

std::expected<std::string, std::string> exec_argument(const std::filesystem::path& program) {
  const std::string text = program.string();
  if (text.find_first_of("\r\n") != std::string::npos) return std::unexpected(std::string("program path holds a line end"));
  std::string argument;
  const bool quote = text.find_first_of(kReserved) != std::string::npos;
  if (quote) argument += '"';
  for (char c : text) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    argument += c;
  }
  if (quote) argument += '"';
  // The entry's string rules read "\\" as one backslash, and Exec reads "%%" as one percent.
  std::string escaped;
  for (char c : argument) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '%') {
      escaped += "%%";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::expected<std::string, std::string> application_entry(const std::filesystem::path& program) {
  auto exec = exec_argument(program);
  if (!exec) return std::unexpected(exec.error());
  std::string entry = common_lines();
  entry.append("Exec=").append(*exec).append(" %u\n");
  entry.append(
      "MimeType=x-scheme-handler/zanvel;\n"
      "StartupWMClass=zanvel\n"
      "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n"
      "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
  return entry;
}

std::expected<std::string, std::string> autostart_entry(const std::filesystem::path& program, StartAtLogin start) {
  auto exec = exec_argument(program);
  if (!exec) return std::unexpected(exec.error());
  std::string entry = common_lines();
  entry.append("Exec=").append(*exec).append("\n");
  entry.append("X-GNOME-Autostart-enabled=true\n");
  if (start == StartAtLogin::Off) entry += "Hidden=true\n";
  return entry;
}

}  // namespace zanvel::updater
