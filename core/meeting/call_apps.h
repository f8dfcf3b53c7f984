// Which applications count as call clients: their bundle identifiers, process names or
// application ids (desktop and Flatpak ids included), and web browsers, which carry web calls.
// Pure; safe from any thread.
#pragma once

#include <string_view>

namespace zanvel::meeting {

// True when `app_id`, trimmed and with ASCII letters lower-cased, starts with a known prefix.
bool is_call_app(std::string_view app_id);

}  // namespace zanvel::meeting
