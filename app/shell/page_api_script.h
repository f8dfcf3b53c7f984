// The page-side API scripts injected into the top frame of every page of the shell's own scheme.
// Stateless.
//
// The message handler lives in a script world of its own, which only the shell's relay script
// enters: frames (the drawing sandbox's among them) and the page's own code never reach it. The
// page's `window.__zanvelShell` hands each message to the relay as a DOM event on the top window,
// which no frame of another origin can dispatch, and takes its reply the same way.
#pragma once

#include <string>
#include <string_view>

namespace zanvel::shell {

// The name of the script message handler the relay posts to, and of the world it lives in.
inline constexpr std::string_view kMessageHandlerName = "zanvelShell";
inline constexpr std::string_view kMessageWorldName = "zanvel-shell";

// The page's API for a window labelled `label` (the page's own world).
std::string page_api_script(std::string_view label);

// The relay between the page's API and the message handler (the handler's world).
std::string page_relay_script();

}  // namespace zanvel::shell
