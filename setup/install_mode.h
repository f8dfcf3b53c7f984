// The install mode: a first install, an update, a reinstall or a downgrade, from the installed
// version text and the setup program's own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::installer {

using Version = std::array<std::uint64_t, 4>;

enum class InstallMode { Fresh, Upgrade, Reinstall, Downgrade };

std::string_view mode_name(InstallMode mode);

// One to four dot-separated decimal parts after trimming white space and leading "v"s, cut at
// the first "-" or "+"; missing parts are 0.
std::optional<Version> parse_version(std::string_view text);

InstallMode install_mode(const std::optional<std::string>& installed, std::string_view own);

}  // namespace zanvel::installer
