// The dialog that shows a start-up failure to a user who started the app from the desktop, where
// no terminal shows standard error. Main thread only.
#pragma once

#include <string>

namespace zanvel::app {

// The dialog's window title.
inline constexpr const char* kFailureDialogTitle = "Zanvel";

// Shows `text` in a modal error dialog and returns once the user has closed it. Does nothing when
// no display is open.
void show_failure_dialog(const std::string& text);

}  // namespace zanvel::app
