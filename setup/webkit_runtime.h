// Whether the web view library the assistant draws its windows with is on this system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "setup/setup_error.h"

namespace zanvel::installer {

inline constexpr std::string_view kWebKitLibrary = "libwebkit2gtk-4.1.so.0";
inline constexpr std::string_view kWebKitPackage = "libwebkit2gtk-4.1-0";

// The library's version text ("2.42.1"), or none when it will not load or names no version.
std::optional<std::string> detect_webkit(std::string_view library = kWebKitLibrary);

// The failure of an install without it, naming the package to install.
SetupError webkit_missing_error();

}  // namespace zanvel::installer
