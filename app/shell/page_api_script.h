// The page-side API script injected into every page of the shell's own scheme. Stateless.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::shell {

// The name of the script message handler the script posts to.
inline constexpr std::string_view kMessageHandlerName = "zanvelShell";

// The script for a window labelled `label`.
std::string page_api_script(std::string_view label);

}  // namespace zanvel::shell
