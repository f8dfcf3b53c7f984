// Whether the web view library the assistant draws its windows with is on this system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "setup/library_file.h"
#include "setup/setup_error.h"

namespace zanvel::installer {

inline constexpr std::string_view kWebKitLibrary = "libwebkit2gtk-4.1.so.0";
inline constexpr std::string_view kWebKitPackage = "libwebkit2gtk-4.1-0";

// The library's version text ("2.42.1"), or none when it will not load or names no version. Read
// from the files when they answer plainly, else by loading the library.
std::optional<std::string> detect_webkit(std::string_view library = kWebKitLibrary);

// The version as the files tell it: the library and all it needs are found where the dynamic
// linker looks, and its version functions return constants. None when any of that is not so.
std::optional<std::string> read_webkit_version(std::string_view library, const LibrarySearch& search);

// The version as the loaded library answers it; none when it does not load.
std::optional<std::string> load_webkit_version(std::string_view library);

// The failure of an install without it, naming the package to install.
SetupError webkit_missing_error();

}  // namespace zanvel::installer
