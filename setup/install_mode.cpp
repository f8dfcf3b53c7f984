#include "setup/install_mode.h"

#include <charconv>

namespace zanvel::installer {
namespace {

// Unicode White_Space, in UTF-8.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f",
    "\u205f", "\u3000"};

bool strip_front(std::string_view& text) {
  for (std::string_view space : kWhiteSpace) {
    if (text.starts_with(space)) {
      text.remove_prefix(space.size());
      return true;
    }
  }
  return false;
}

bool strip_back(std::string_view& text) {
  for (std::string_view space : kWhiteSpace) {
    if (text.ends_with(space)) {
      text.remove_suffix(space.size());
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view mode_name(InstallMode mode) {
  switch (mode) {
    case InstallMode::Fresh:
      return "Fresh";
    case InstallMode::Upgrade:
      return "Upgrade";
    case InstallMode::Reinstall:
      return "Reinstall";
    case InstallMode::Downgrade:
      return "Downgrade";
  }
  return "Fresh";
}

std::optional<Version> parse_version(std::string_view text) {
  while (strip_front(text)) {
  }
  while (strip_back(text)) {
  }
  while (text.starts_with('v')) text.remove_prefix(1);
  text = text.substr(0, text.find_first_of("-+"));
  if (text.empty()) return std::nullopt;
  Version version{0, 0, 0, 0};
  std::size_t index = 0;
  for (;;) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (index >= version.size() || part.empty()) return std::nullopt;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), version[index]);
    if (error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    ++index;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return version;
}

InstallMode install_mode(const std::optional<std::string>& installed, std::string_view own) {
  if (!installed) return InstallMode::Fresh;
  const auto old_version = parse_version(*installed);
  const auto own_version = parse_version(own);
  if (!old_version || !own_version) return InstallMode::Reinstall;
  if (*old_version < *own_version) return InstallMode::Upgrade;
  if (*old_version == *own_version) return InstallMode::Reinstall;
  return InstallMode::Downgrade;
}

}  // namespace zanvel::installer
